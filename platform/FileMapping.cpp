// Files and file mapping over open, fstat, read and mmap. Handles are small records; a view is the mmap address,
// whose length is remembered until it is unmapped.
#include "platform/FileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "platform/CallHook.h"
#include "platform/Files.h"
#include "platform/SingleInstance.h"
#include "platform/Threads.h"

namespace {

// AsObject compares this tag, so a live handle of the wrong kind, such as a mapping given to
// ReadFile, is refused with ERROR_INVALID_HANDLE.
enum class Kind : uint32_t { File = 0x46494C45u, Mapping = 0x4D415050u, InstanceLock = 0x4C4F434Bu };

// Each holds its own descriptor (-1 for none), so that closing the file leaves the mapping
// usable; an instance lock's descriptor holds the lock.
struct KernelObject {
    Kind kind;
    int fd;
    // The length when the object was made, 0 for an instance lock. MapViewOfFile relies on a
    // mapping's value, while GetFileSize asks the descriptor again.
    uint64_t size;
};

// Guards Views(), which MapViewOfFile fills and UnmapViewOfFile empties; munmap needs a length
// that the caller of UnmapViewOfFile does not pass.
std::mutex gViewsMutex;
std::map<const void*, size_t>& Views()
{
    static std::map<const void*, size_t> views;
    return views;
}

// Codes without a case, EACCES among them, read as ERROR_ACCESS_DENIED. Pass errno before any
// other call can change it.
DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG: return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    default: return ERROR_ACCESS_DENIED;
    }
}

// Reads the tag through the pointer, so callers ask IsKnown first; the test here only screens out
// null and INVALID_HANDLE_VALUE.
KernelObject* AsObject(HANDLE handle, Kind kind)
{
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    auto* object = static_cast<KernelObject*>(handle);
    return object->kind == kind ? object : nullptr;
}

// Every handle given out is known here, so a stray pointer is refused instead of followed.
std::mutex gHandlesMutex;
std::map<HANDLE, bool>& Handles()
{
    static std::map<HANDLE, bool> handles;
    return handles;
}

// The handle is the object's own address. Creators call this last, once nothing can fail, and from
// then on CloseHandle is what frees the object.
HANDLE Register(KernelObject* object)
{
    std::lock_guard<std::mutex> lock(gHandlesMutex);
    Handles()[object] = true;
    return object;
}

// Looks the address up without following it. The lock covers only the lookup, so a handle must not
// be closed while another call is still using it.
bool IsKnown(HANDLE handle)
{
    std::lock_guard<std::mutex> lock(gHandlesMutex);
    return Handles().count(handle) != 0;
}

} // namespace

HANDLE CreateFileA(const char* path, DWORD access, DWORD, void*, DWORD creation, DWORD, HANDLE)
{
    if (path == nullptr || access != GENERIC_READ || creation != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // A regular file only: a named pipe at the name cannot stall the open.
    const int fd = platform::OpenReadDescriptor(path);
    if (fd < 0) {
        // OpenReadDescriptor leaves EINVAL for something that is not a regular file. A folder
        // therefore reports ERROR_ACCESS_DENIED, not the ERROR_INVALID_PARAMETER that
        // ErrorFromErrno would give.
        SetLastError(errno == EINVAL ? ERROR_ACCESS_DENIED : ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        // The error is taken before close, which may overwrite errno.
        SetLastError(ErrorFromErrno(errno));
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
#ifdef POSIX_FADV_SEQUENTIAL
    // Only a hint for read-ahead, so its result is not checked; length 0 means up to the end of
    // the file.
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
    auto* object = new (std::nothrow) KernelObject{Kind::File, fd, uint64_t(st.st_size)};
    // No object owns the descriptor yet, so it has to be closed by hand here.
    if (object == nullptr) {
        close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return Register(object);
}

DWORD GetFileSize(HANDLE file, DWORD* high)
{
    KernelObject* object = IsKnown(file) ? AsObject(file, Kind::File) : nullptr;
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    // Asked afresh, so the answer follows a file that has grown or shrunk since it was opened.
    struct stat st {};
    if (fstat(object->fd, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    const uint64_t size = uint64_t(st.st_size);
    if (high != nullptr)
        *high = DWORD(size >> 32);
    // A low half of 0xFFFFFFFF equals INVALID_FILE_SIZE, and only this ERROR_SUCCESS tells the two
    // apart. A file of 5368709120 bytes gives high 1 and low 1073741824.
    SetLastError(ERROR_SUCCESS);
    return DWORD(size & 0xFFFFFFFFu);
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD bytes, DWORD* read, void* overlapped)
{
    if (read != nullptr)
        *read = 0;
    KernelObject* object = IsKnown(file) ? AsObject(file, Kind::File) : nullptr;
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (read == nullptr || overlapped != nullptr || (buffer == nullptr && bytes != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Entered after the argument checks and before the read, so a failure from here leaves the
    // file position where it was.
    if (FAILED(platform::EnterCall("ReadFile", {(long long)bytes}))) {
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    ssize_t count = -1;
    // EINTR means a signal came before any byte was read, so repeating the call skips nothing. A
    // short count is not retried but handed back in *read.
    do {
        count = ::read(object->fd, buffer, size_t(bytes));
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        SetLastError(errno == EIO ? ERROR_READ_FAULT : ErrorFromErrno(errno));
        return FALSE;
    }
    *read = DWORD(count);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

HANDLE CreateFileMappingA(HANDLE file, void*, DWORD protect, DWORD maximumHigh, DWORD maximumLow, const char* name)
{
    // No file: the game's only use is the named single-instance check.
    if (file == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_SUCCESS);
        bool alreadyHeld = false;
        // Without a name no lock is opened: the descriptor stays -1 and the caller still gets a
        // handle.
        const int fd = name != nullptr ? platform::OpenInstanceLock(name, alreadyHeld) : -1;
        if (name != nullptr && fd < 0)
            return nullptr;
        auto* lock = new (std::nothrow) KernelObject{Kind::InstanceLock, fd, 0};
        if (lock == nullptr) {
            if (fd >= 0)
                close(fd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        // The handle is valid even when the lock is already held, so a caller must look at
        // GetLastError, not at the handle, to learn of another instance.
        if (alreadyHeld)
            SetLastError(ERROR_ALREADY_EXISTS);
        return Register(lock);
    }
    KernelObject* object = IsKnown(file) ? AsObject(file, Kind::File) : nullptr;
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (protect != PAGE_READONLY || maximumHigh != 0 || maximumLow != 0 || name != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (FAILED(platform::EnterCall("CreateFileMappingA"))) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    struct stat st {};
    if (fstat(object->fd, &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    // mmap refuses a length of 0, so an empty file is turned away here. The upper bound matters
    // where size_t is narrower than 64 bits.
    if (st.st_size <= 0 || uint64_t(st.st_size) > uint64_t(SIZE_MAX)) {
        SetLastError(ERROR_FILE_INVALID);
        return nullptr;
    }
    // The duplicate shares the file position with the original, which does no harm because mmap
    // takes its own offset. It is closed on exec.
    const int fd = fcntl(object->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    auto* mapping = new (std::nothrow) KernelObject{Kind::Mapping, fd, uint64_t(st.st_size)};
    if (mapping == nullptr) {
        close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return Register(mapping);
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes)
{
    KernelObject* object = IsKnown(mapping) ? AsObject(mapping, Kind::Mapping) : nullptr;
    if (object == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // For a file of 5000 bytes, 0 and 5000 are accepted and 4096 is refused.
    if (access != FILE_MAP_READ || offsetHigh != 0 || offsetLow != 0 || (bytes != 0 && bytes != object->size)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (FAILED(platform::EnterCall("MapViewOfFile"))) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The cast loses nothing, since CreateFileMappingA refused sizes above SIZE_MAX.
    const size_t length = size_t(object->size);
    // Private and read-only: a later change to the file by someone else cannot reach the view
    // through our own writes, and we never write.
    void* view = mmap(nullptr, length, PROT_READ, MAP_PRIVATE, object->fd, 0);
    // mmap reports failure as MAP_FAILED, which is not null, so it is turned into the null that
    // callers test for.
    if (view == MAP_FAILED) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(gViewsMutex);
        Views()[view] = length;
    }
    SetLastError(ERROR_SUCCESS);
    return view;
}

BOOL UnmapViewOfFile(const void* view)
{
    size_t length = 0;
    {
        std::lock_guard<std::mutex> lock(gViewsMutex);
        auto found = Views().find(view);
        if (found == Views().end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        length = found->second;
        // Forgotten before munmap: once the range is free, another thread's mmap may get the same
        // address, and erasing later would drop that new view's entry. A second unmap finds
        // nothing and fails.
        Views().erase(found);
    }
    munmap(const_cast<void*>(view), length);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    // Events and threads are not in Handles(), so they are offered to CloseSyncHandle first; what
    // it does not take is looked up below.
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE && platform::CloseSyncHandle(handle)) {
        SetLastError(ERROR_SUCCESS);
        return TRUE; // an event or a thread
    }
    {
        std::lock_guard<std::mutex> lock(gHandlesMutex);
        auto found = Handles().find(handle);
        if (found == Handles().end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // Removed under the lock before the delete, so of two closes racing on one handle only one
        // gets to free it.
        Handles().erase(found);
    }
    // No kind check is needed, as files, mappings and instance locks are all closed the same way.
    auto* object = static_cast<KernelObject*>(handle);
    if (object->fd >= 0)
        close(object->fd); // an instance lock is released with it
    delete object;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
