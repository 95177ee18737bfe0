// The root helper's confinement: one capability, no_new_privs, Landlock, few descriptors, a seccomp allow-list;
// and its end with its client's.
#include "confine.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/landlock.h>
#include <memory>
#include <seccomp.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define PCIVIEW_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PCIVIEW_ASAN 1
#endif
#endif

namespace helper {

namespace {

[[noreturn]] void fail(int err, const char *what)
{
    throw std::system_error(err, std::generic_category(), std::string("cannot confine the helper: ") + what);
}

// Standard input and output, the devices folder, one config file on its way
// out, and room for the error output.
constexpr rlim_t MaxDescriptors = 8;

void keepOnlySysAdmin()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, sets) != 0)
        fail(errno, "reading the capabilities");
    static_assert(CAP_SYS_ADMIN < 32 && CAP_SETPCAP < 32);
    // The bounding set first: dropping from it needs CAP_SETPCAP, which goes
    // next. A process without it (not root) has nothing the bounding set
    // could give back: no_new_privs and the filter rule out execve.
    // Up to the first number the kernel knows no capability by (EINVAL):
    // one call per capability, none to ask first.
    if (sets[0].effective & (1u << CAP_SETPCAP))
        for (int cap = 0;; ++cap)
            if (cap != CAP_SYS_ADMIN && prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) {
                if (errno == EINVAL && cap > CAP_SYS_ADMIN)
                    break;
                fail(errno, "dropping a capability from the bounding set");
            }
    if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0)
        fail(errno, "clearing the ambient capabilities");
    const uint32_t keep = sets[0].permitted & (1u << CAP_SYS_ADMIN);
    sets[0] = {keep, keep, 0};   // effective, permitted, inheritable
    sets[1] = {0, 0, 0};
    if (syscall(SYS_capset, &header, sets) != 0)
        fail(errno, "keeping only CAP_SYS_ADMIN");
}

// Rights of later Landlock ABIs than the headers may know; the numbers are the kernel's.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif

// Every file system right the running kernel's Landlock knows (ABI 1 knows
// thirteen, 2 adds linking across folders, 3 truncating, 5 device ioctls).
uint64_t handledFileRights(long abi)
{
    uint64_t rights = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
    if (abi >= 2)
        rights |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
    if (abi >= 5)
        rights |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
    return rights;
}

// The file system as Landlock leaves it: files beneath `readable` may be
// opened for reading, nothing else anywhere. The kernel resolves the path
// of every open itself, so an absolute path or "../" gets no further than
// the resolved file's place; seccomp, which sees the path only as a
// pointer, cannot tell. False where this kernel has no Landlock.
bool restrictFiles(const char *readable)
{
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) {
        if (errno == ENOSYS || errno == EOPNOTSUPP)
            return false;   // not built in, or not enabled at boot
        fail(errno, "asking for the Landlock version");
    }
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = handledFileRights(abi);
    const int ruleset = int(syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0)
        fail(errno, "making the Landlock rule set");
    auto allowBeneath = [&](const char *folder, uint64_t rights) {
        landlock_path_beneath_attr beneath{rights, open(folder, O_PATH | O_CLOEXEC | O_DIRECTORY)};
        int err = beneath.parent_fd < 0 ? errno : 0;
        if (!err && syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) != 0)
            err = errno;
        if (beneath.parent_fd >= 0)
            close(beneath.parent_fd);
        if (err) {
            close(ruleset);
            fail(err, (std::string("letting Landlock read beneath ") + folder).c_str());
        }
    };
    allowBeneath(readable, LANDLOCK_ACCESS_FS_READ_FILE);
#ifdef PCIVIEW_ASAN
    // The leak check at exit reads /proc/self/maps and lists the threads.
    allowBeneath("/proc", LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR);
#endif
    const int err = syscall(SYS_landlock_restrict_self, ruleset, 0) != 0 ? errno : 0;
    close(ruleset);
    if (err)
        fail(err, "restricting the files with Landlock");
    return true;
}

void filterSystemCalls(int devices)
{
    std::unique_ptr<void, void (*)(scmp_filter_ctx)> filter(seccomp_init(SCMP_ACT_KILL_PROCESS), seccomp_release);
    if (!filter)
        fail(ENOMEM, "making the seccomp filter");
    scmp_filter_ctx f = filter.get();
    int err = seccomp_attr_set(f, SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS);
    auto allow = [&](int call) {
        if (!err)
            err = seccomp_rule_add(f, SCMP_ACT_ALLOW, call, 0);
    };
    for (int call : {SCMP_SYS(read), SCMP_SYS(sendmsg), SCMP_SYS(close), SCMP_SYS(brk), SCMP_SYS(munmap),
                     SCMP_SYS(exit_group), SCMP_SYS(exit), SCMP_SYS(rt_sigreturn), SCMP_SYS(restart_syscall)})
        allow(call);
    // Memory for the C library, never executable.
    const scmp_arg_cmp notExecutable{2, SCMP_CMP_MASKED_EQ, PROT_EXEC, 0};
    if (!err)
        err = seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(mmap), 1, notExecutable);
#ifdef PCIVIEW_ASAN
    // AddressSanitizer's run-time: its shadow memory, its reports, and the
    // leak check at exit, which stops the process's threads from a thread of
    // its own and reads /proc/self/maps.
    for (int call : {SCMP_SYS(mprotect), SCMP_SYS(madvise), SCMP_SYS(mremap), SCMP_SYS(write), SCMP_SYS(openat),
                     SCMP_SYS(open), SCMP_SYS(getpid), SCMP_SYS(gettid), SCMP_SYS(prctl), SCMP_SYS(clone),
                     SCMP_SYS(ptrace), SCMP_SYS(wait4), SCMP_SYS(sched_yield), SCMP_SYS(rt_sigaction),
                     SCMP_SYS(rt_sigprocmask), SCMP_SYS(sigaltstack), SCMP_SYS(futex), SCMP_SYS(readlink),
                     SCMP_SYS(getdents64), SCMP_SYS(getdents), SCMP_SYS(fstat), SCMP_SYS(newfstatat), SCMP_SYS(lseek),
                     SCMP_SYS(tgkill), SCMP_SYS(kill), SCMP_SYS(getrlimit), SCMP_SYS(setrlimit),
                     SCMP_SYS(prlimit64), SCMP_SYS(pread64), SCMP_SYS(sched_getaffinity), SCMP_SYS(set_robust_list),
                     SCMP_SYS(rseq), SCMP_SYS(getppid), SCMP_SYS(dup), SCMP_SYS(dup2)})
        allow(call);
    (void)devices;
#else
    // The config file of a request, read-only and not through a link, below
    // the devices folder and nowhere else.
    const scmp_arg_cmp belowDevices{0, SCMP_CMP_EQ, uint64_t(devices), 0},
        readOnly{2, SCMP_CMP_EQ, uint64_t(O_RDONLY | O_CLOEXEC | O_NOFOLLOW), 0};
    if (!err)
        err = seccomp_rule_add(f, SCMP_ACT_ALLOW, SCMP_SYS(openat), 2, belowDevices, readOnly);
#endif
    if (!err)
        err = seccomp_load(f);
    if (err)
        fail(-err, "installing the seccomp filter");
}

}  // namespace

void endWithClient(pid_t client, uid_t clientUser)
{
    if (setresuid(clientUser, uid_t(-1), uid_t(-1)) != 0)
        fail(errno, "letting its client's end reach it");
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        fail(errno, "tying its life to its client's");
    // A client that ended before the line above left this process to
    // another parent, and no signal will come. Nobody is left to serve or
    // to tell: end quietly, as the signal would have ended it.
    if (getppid() != client)
        _exit(0);
}

Confinement confine(int devices, const char *readable)
{
    keepOnlySysAdmin();
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        fail(errno, "setting no_new_privs");
    // Before the descriptor limit: the rule needs a descriptor of the folder.
    const bool landlock = restrictFiles(readable);
    // Said now: once the filter is in, there is no write.
    if (!landlock)
        std::fputs(SeccompOnlyWarning, stderr);
    const rlimit few{MaxDescriptors, MaxDescriptors};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0)
        fail(errno, "limiting the descriptors");
    filterSystemCalls(devices);
    return landlock ? Confinement::LandlockAndSeccomp : Confinement::SeccompOnly;
}

}  // namespace helper
