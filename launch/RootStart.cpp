// pciview and pcitable started as root: the helper's server stays root in a child, the program becomes the invoking user.
#include "RootStart.h"

#include "confine.h"
#include "server.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

extern char **environ;

namespace {

// What a refusal says and ends with, for the program that is starting.
struct Program {
    const char *name;
    int refusedStatus;
};

[[noreturn]] void refuse(const Program &program, const std::string &why)
{
    std::fprintf(stderr, "%s: %s\n", program.name, why.c_str());
    std::exit(program.refusedStatus);
}

constexpr Program Pciview{"pciview", 1};

bool isPrivateDirectory(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 07777) == 0700;
}

// "xcb:option=value;wayland" names xcb and wayland; the options can make a
// platform open files (offscreen's configfile=, linuxfb's fb=).
std::vector<std::string> platformNames(const std::string &setting)
{
    std::vector<std::string> names;
    for (size_t start = 0; start <= setting.size();) {
        size_t end = setting.find(';', start);
        if (end == std::string::npos)
            end = setting.size();
        const std::string entry = setting.substr(start, end - start);
        names.push_back(entry.substr(0, entry.find(':')));
        start = end + 1;
    }
    return names;
}

// The platforms that only show a window on a display: the others serve the
// screen to whoever connects (vnc) or take over the console (linuxfb, eglfs,
// vkkhrdisplay open /dev/tty0 and the frame buffer), which root may not do
// on anyone's say.
void checkPlatform()
{
    const char *setting = std::getenv("QT_QPA_PLATFORM");
    if (!setting)
        return;
    for (const std::string &name : platformNames(setting))
        if (!name.empty() && name != "xcb" && name != "wayland")
            refuse(Pciview, "started by root, pciview opens its window with the xcb or the wayland platform only, not '" +
                   name + "' (QT_QPA_PLATFORM). Start it as yourself for any other platform.");
}

// An X authority file holds a few entries of some dozen bytes each; even
// one that ssh -X has added to for years stays far below this.
constexpr off_t MaxAuthorityBytes = 1 << 20;

// libxcb reads the file that XAUTHORITY names whole, with the window's
// rights: /dev/zero never ends, a FIFO blocks the start in open, and a
// sparse file of 100 GB keeps it reading for minutes with no window.
void checkAuthority()
{
    const char *file = std::getenv("XAUTHORITY");
    struct stat st;
    if (!file || !*file)
        return;
    if (stat(file, &st) != 0 || !S_ISREG(st.st_mode))
        refuse(Pciview, std::string("XAUTHORITY='") + file + "' does not name a regular file, as an X authority file is.");
    if (st.st_size > MaxAuthorityBytes)
        refuse(Pciview, std::string("XAUTHORITY='") + file + "' names a file of " + std::to_string(st.st_size) +
                            " bytes, far more than an X authority file holds (at most " +
                            std::to_string(MaxAuthorityBytes) + ").");
}

// As root, whoever started the program chose its environment, and Qt and
// the libraries beneath it act on it with root's rights: QT_PLUGIN_PATH,
// QT_QPA_PLATFORMTHEME, QT_STYLE_OVERRIDE and QT_IM_MODULE load libraries,
// QT_LOGGING_CONF, XCOMPOSEFILE, FONTCONFIG_FILE, XCURSOR_PATH, HOME and the
// XDG_* folders name files that are read, and a D-Bus address can name a
// program to run. Only what names the display, the platform and the
// locale stays; HOME is root's own, and the session bus one that no
// process answers, so that libdbus does not run dbus-launch from PATH.
void keepOnlyTheDisplay()
{
    std::vector<std::pair<std::string, std::string>> kept;
    for (char **entry = environ; *entry; ++entry) {
        const std::string variable(*entry);
        const size_t equals = variable.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = variable.substr(0, equals), value = variable.substr(equals + 1);
        const bool display = name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "XAUTHORITY" ||
                             name == "XDG_SESSION_TYPE";
        // A locale name with "/" in it is a folder of locale files.
        const bool locale = (name == "LANG" || name == "LANGUAGE" || name.rfind("LC_", 0) == 0) &&
                            value.find_first_of("/%") == std::string::npos;
        if (display || locale)
            kept.emplace_back(name, value);
        else if (name == "QT_QPA_PLATFORM") {
            std::string names;
            for (const std::string &platform : platformNames(value))
                names += (names.empty() ? "" : ";") + platform;
            kept.emplace_back(name, names);
        }
    }
    clearenv();
    for (const auto &[name, value] : kept)
        setenv(name.c_str(), value.c_str(), 1);

    const passwd *user = getpwuid(geteuid());
    const std::string home = user && user->pw_dir && *user->pw_dir ? user->pw_dir : "/";
    setenv("HOME", home.c_str(), 1);
    // Qt looks into the runtime folder at start and, without one, makes
    // /tmp/runtime-root: the session's folder where there is one, else a
    // folder that only root can write and Qt accepts (Debian's /root).
    const std::string runtime = "/run/user/" + std::to_string(geteuid());
    if (isPrivateDirectory(runtime))
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    else if (isPrivateDirectory(home))
        setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    // Any client of the X server names the cursor theme: "Xcursor.theme" in
    // RESOURCE_MANAGER, and Gtk/CursorThemeName through XSETTINGS, which Qt
    // hands to libXcursor whenever the XSETTINGS owner changes it. A theme
    // of "../../../tmp/x" makes libXcursor open that folder's files, and
    // follow its Inherits= line and links, with root's rights. libXcursor
    // looks for every theme below each folder of XCURSOR_PATH; below a file
    // no path resolves, so no theme, whoever names it, reaches a file, and
    // the window shows the X server's own cursors.
    setenv("XCURSOR_THEME", "default", 1);
    setenv("XCURSOR_PATH", "/dev/null", 1);
}

struct User {
    uid_t uid;
    gid_t gid;
    std::string name;   // empty when the user database has no entry
    std::string home;
};

// A user or group id in decimal digits only; (uid_t)-1 is none.
std::optional<unsigned long long> numberOf(const char *text)
{
    if (!*text || std::strspn(text, "0123456789") != std::strlen(text) || std::strlen(text) > 10)
        return std::nullopt;
    const unsigned long long id = std::strtoull(text, nullptr, 10);
    return id < 0xFFFFFFFFull ? std::optional<unsigned long long>(id) : std::nullopt;
}

// Who asked root to start the program: sudo's user, else pkexec's. None
// when root started it for itself (sudo run by root says 0).
std::optional<User> invokingUser(const Program &program)
{
    for (const char *variable : {"SUDO_UID", "PKEXEC_UID"}) {
        const char *value = std::getenv(variable);
        if (!value)
            continue;
        const std::optional<unsigned long long> uid = numberOf(value);
        if (!uid)
            refuse(program, std::string(variable) + "='" + value + "' is not a user id.");
        if (*uid == 0)
            continue;
        User user{uid_t(*uid), 0, {}, "/"};
        const passwd *entry = getpwuid(user.uid);
        if (entry) {
            user.gid = entry->pw_gid;
            user.name = entry->pw_name;
            if (entry->pw_dir && *entry->pw_dir)
                user.home = entry->pw_dir;
        }
        const char *group = std::string(variable) == "SUDO_UID" ? std::getenv("SUDO_GID") : nullptr;
        if (group) {
            const std::optional<unsigned long long> gid = numberOf(group);
            if (!gid)
                refuse(program, std::string("SUDO_GID='") + group + "' is not a group id.");
            user.gid = gid_t(*gid);
        } else if (!entry) {
            refuse(program, std::string(variable) + "=" + value + " names no user of this system.");
        }
        return user;
    }
    return std::nullopt;
}

// The child that stays root: it serves config files of the fixed devices
// folder over `socket` and nothing else, and ends when the window's process
// `client`, which becomes `clientUser`, closes its end or ends. It keeps nothing of the caller's: no environment, no
// working folder, no descriptor but the socket and standard error.
[[noreturn]] void serveAsRoot(int socket, pid_t client, uid_t clientUser)
{
    clearenv();
    // What ps and top show for it: the helper's work, not a second window.
    prctl(PR_SET_NAME, "pciview-helper", 0, 0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir("/") != 0)
        _exit(1);
    int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    int moved = fcntl(socket, F_DUPFD_CLOEXEC, 3);
    if (null < 0 || moved < 0 || dup2(null, 0) != 0 || dup2(null, 1) != 1 ||
        (fcntl(2, F_GETFD) < 0 && dup2(null, 2) != 2) || (moved != 3 && dup2(moved, 3) != 3))
        _exit(1);
    close_range(4, ~0u, 0);
    try {
        helper::endWithClient(client, clientUser);
        helper::Server server(portio::KernelBackend::DefaultDevices);
        helper::confine(server.devices(), helper::SysfsDevices);
        server.serve(3);
    } catch (const std::system_error &e) {
        std::fprintf(stderr, "pciview-helper: %s\n", e.what());
        _exit(1);
    }
    _exit(0);
}

// Supplementary groups, group and user, all three ids of each, for good.
void becomeUser(const Program &program, const User &user)
{
    const bool groups = user.name.empty() ? setgroups(1, &user.gid) == 0 : initgroups(user.name.c_str(), user.gid) == 0;
    if (!groups || setresgid(user.gid, user.gid, user.gid) != 0 || setresuid(user.uid, user.uid, user.uid) != 0)
        refuse(program, "cannot become user " + std::to_string(user.uid) + ": " + std::strerror(errno) + ".");
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (setuid(0) == 0 || (user.gid != 0 && setgid(0) == 0) || getresuid(&ruid, &euid, &suid) != 0 ||
        getresgid(&rgid, &egid, &sgid) != 0 || ruid != user.uid || euid != user.uid || suid != user.uid ||
        rgid != user.gid || egid != user.gid || sgid != user.gid)
        refuse(program, "as user " + std::to_string(user.uid) + " it could still become root again.");
    // The kernel marks a process that changed its ids as not dumpable, its
    // /proc files root's; it holds nothing of root's now, and a user's own
    // start may be debugged and dump core.
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}

// The environment as the user's own start has it: the variables
// sudo and pkexec passed on, which name the user's display, locale and
// session, with the user's home and name in place of root's, and a runtime
// folder that is the user's own or none (Qt then makes one).
void userEnvironment(const User &user)
{
    for (const char *variable : {"SUDO_UID", "SUDO_GID", "SUDO_USER", "SUDO_COMMAND", "PKEXEC_UID", "MAIL"})
        unsetenv(variable);
    setenv("HOME", user.home.c_str(), 1);
    if (!user.name.empty()) {
        setenv("USER", user.name.c_str(), 1);
        setenv("LOGNAME", user.name.c_str(), 1);
    }
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !isPrivateDirectory(runtime)) {
        const std::string own = "/run/user/" + std::to_string(user.uid);
        if (isPrivateDirectory(own))
            setenv("XDG_RUNTIME_DIR", own.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
}

}  // namespace

portio::KernelBackend::HelperStart LeaveRoot(Front front)
{
    const Program program = front == Front::Window ? Pciview : Program{"pcitable", 2};
    if (getuid() != geteuid() || getgid() != getegid())
        refuse(program, std::string(program.name) + " is not meant to be setuid: run it as yourself.");
    if (geteuid() != 0)
        return launch::startHelper;
    if (front == Front::Window)
        checkPlatform();
    const std::optional<User> user = invokingUser(program);
    if (!user) {
        // Root's own pcitable reads whole config files itself, and only
        // what root named.
        if (front != Front::Window)
            return launch::startHelper;
        keepOnlyTheDisplay();
        const char *wayland = std::getenv("WAYLAND_DISPLAY");
        if (wayland && std::strchr(wayland, '/'))
            refuse(program, std::string("WAYLAND_DISPLAY='") + wayland +
                                "' names a socket outside the runtime folder, which root does not connect to.");
        checkAuthority();
        return launch::startHelper;
    }

    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        refuse(program, std::string("cannot make a socket for the helper: ") + std::strerror(errno) + ".");
    // Either end may be one of the standard descriptors where the caller
    // closed them: the child moves its end to 3, and HelperConnection moves
    // the program's above 2.
    std::fflush(nullptr);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        refuse(program, std::string("cannot start the helper: ") + std::strerror(errno) + ".");
    if (child == 0) {
        close(ends[0]);
        serveAsRoot(ends[1], parent, user->uid);
    }
    close(ends[1]);
    becomeUser(program, *user);
    userEnvironment(*user);
    if (front == Front::Window)
        checkAuthority();
    // The server was started above; the backend asks for it only where the
    // user's own reads are cut short, as they are.
    auto connection = std::make_shared<std::unique_ptr<launch::HelperConnection>>(
        std::make_unique<launch::HelperConnection>(ends[0]));
    return [connection] {
        if (!*connection)
            throw portio::AccessRefused("pciview-helper was asked for twice.");
        return std::move(*connection);
    };
}
