// The table's file through Win32: the name judged by a handle to it as it stands, the text written beside it and put in its place by ReplaceFileW.
#include "savefile_win32.h"

#include "commandtext.h"
#include "wintext.h"

#include <algorithm>
#include <cwchar>
#include <random>
#include <utility>

namespace {

std::wstring refused(viewer::Refusal refusal) { return widen(viewer::refusalText(refusal)); }

struct Handle {
    HANDLE h = INVALID_HANDLE_VALUE;
    explicit Handle(HANDLE handle) : h(handle) {}
    ~Handle()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool valid() const { return h != INVALID_HANDLE_VALUE; }
};

// Opens the name itself: a link or junction is opened as the link, not its target.
HANDLE openAsItStands(const std::wstring &path, DWORD access, DWORD extraFlags = 0)
{
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | extraFlags, nullptr);
}

std::wstring finalPath(HANDLE h)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(h, path.data(), DWORD(path.size()), FILE_NAME_NORMALIZED);
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n + 1);
    }
}

std::wstring fullLongPath(const std::wstring &path)
{
    std::wstring full(32768, L'\0');
    full.resize(GetFullPathNameW(path.c_str(), DWORD(full.size()), full.data(), nullptr));
    if (full.empty())
        return path;
    std::wstring longer(32768, L'\0');
    longer.resize(GetLongPathNameW(full.c_str(), longer.data(), DWORD(longer.size())));
    return longer.empty() ? full : longer;
}

bool sameText(const std::wstring &a, const std::wstring &b)
{
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

// Whether `file`, opened at `path`, is the entry of that name in its folder.
// Windows marks a link as a reparse point; Wine opens a Unix symbolic link's
// target and marks nothing, but names the target as the handle's final path,
// which then differs from the folder's final path and the name.
bool reachedThroughLink(HANDLE file, const std::wstring &path)
{
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    const std::wstring full = fullLongPath(path);
    const size_t slash = full.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return false;
    Handle folder(CreateFileW(full.substr(0, slash + 1).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folder.valid())
        return false;
    std::wstring expected = finalPath(folder.h);
    const std::wstring actual = finalPath(file);
    if (expected.empty() || actual.empty())
        return false;
    if (expected.back() != L'\\')
        expected += L'\\';
    return !sameText(expected + full.substr(slash + 1), actual);
}

// What stands at the name, judged by the handle; "" for a regular file.
std::wstring refusalFor(HANDLE h, const std::wstring &path)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(h, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return refused(viewer::Refusal::Folder);
    if (reachedThroughLink(h, path))
        return refused(viewer::Refusal::Link);
    switch (GetFileType(h)) {
    case FILE_TYPE_DISK: return {};
    case FILE_TYPE_PIPE: return refused(viewer::Refusal::Pipe);
    default: return refused(viewer::Refusal::Device);
    }
}

bool writeAt(HANDLE h, const char *data, size_t size, LONGLONG at)
{
    LARGE_INTEGER position;
    position.QuadPart = at;
    if (!SetFilePointerEx(h, position, nullptr, FILE_BEGIN))
        return false;
    while (size > 0) {
        DWORD written = 0;
        const DWORD chunk = DWORD(std::min<size_t>(size, 1u << 20));
        if (!WriteFile(h, data, chunk, &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// A name in the folder of `path` that no other program can guess.
std::wstring temporaryBeside(const std::wstring &path)
{
    const size_t slash = path.find_last_of(L"\\/:");
    std::random_device random;
    wchar_t name[40];
    swprintf(name, 40, L".pciview-%08x%08x.tmp", unsigned(random()), unsigned(random()));
    return path.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + name;
}

// The text in a new file beside the name, put in its place only once whole:
// ReplaceFileW over an old file (which keeps its attributes, security and
// streams, and any other link to it its bytes), a rename that replaces
// nothing for a new name. A failure before that leaves the old file as it
// was and no file of the new name.
std::wstring writeBeside(const std::wstring &path, const std::string &bytes, bool replacing)
{
    std::wstring temporary;
    Handle file(INVALID_HANDLE_VALUE);
    for (int attempt = 0; attempt < 100 && !file.valid(); ++attempt) {
        temporary = temporaryBeside(path);
        file.h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (!file.valid() && GetLastError() != ERROR_FILE_EXISTS)
            return SystemMessage(GetLastError());
    }
    if (!file.valid())
        return SystemMessage(ERROR_FILE_EXISTS);
    bool done = writeAt(file.h, bytes.data(), bytes.size(), 0) && FlushFileBuffers(file.h);
    DWORD error = GetLastError();
    CloseHandle(std::exchange(file.h, INVALID_HANDLE_VALUE));
    if (done && !replacing) {
        // Wine renames over a dangling Unix link as over nothing, so the name
        // is first claimed exclusively, as a file that goes when closed:
        // CREATE_NEW finds such a link there.
        Handle claim(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        done = claim.valid();
        error = GetLastError();
    }
    if (done) {
        done = replacing ? ReplaceFileW(path.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                                        nullptr, nullptr)
                         : MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
        error = GetLastError();
        // Without a backup name, this failure can leave the old name empty and
        // the new text under the temporary one: it is moved there, never deleted.
        if (!done && replacing && error == ERROR_UNABLE_TO_MOVE_REPLACEMENT &&
            GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH))
                return {};
            return SystemMessage(GetLastError()) + L"; the table is in " + temporary;
        }
    }
    if (done)
        return {};
    DeleteFileW(temporary.c_str());   // no half file left behind
    // A new name found taken: under Wine, a dangling Unix link, which it
    // neither opens nor reports.
    if (!replacing && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS))
        return refused(viewer::Refusal::Link);
    return SystemMessage(error);
}

}  // namespace

std::wstring SystemMessage(DWORD error)
{
    wchar_t *text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring message = text ? text : L"error " + std::to_wstring(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message;
}

std::wstring SaveTextFile(const std::wstring &path, const std::string &bytes)
{
    // Without any access to the data: a pipe or a device is judged, never
    // opened for writing, and nothing waits for a pipe's reader.
    Handle named(openAsItStands(path, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS));
    if (!named.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return writeBeside(path, bytes, false);
        return SystemMessage(error);
    }
    if (std::wstring refusal = refusalFor(named.h, path); !refusal.empty())
        return refusal;
    CloseHandle(std::exchange(named.h, INVALID_HANDLE_VALUE));   // ReplaceFileW shares no access with it
    return writeBeside(path, bytes, true);
}
