// Multimedia files over stdio. Handles are checked against the set of open ones, so a stale or
// foreign value is refused instead of followed.
#include "platform/Mmio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string>

#include "platform/CallHook.h"
#include "platform/EscapedText.h"
#include "platform/Files.h"
#include "platform/PrivateFolder.h"

namespace {

struct MmioFile {
    std::FILE* file = nullptr;
};

// The open handles, guarded by the mutex. The lock covers the set, while reading and writing a
// stream happen outside it.
struct OpenFiles {
    std::mutex mutex;
    std::set<MmioFile*> files;
};

OpenFiles& TheFiles()
{
    static OpenFiles files;
    return files;
}

// Compares the handle's value with the set and follows it only once found, so null, a closed
// handle or the marker value that MakeTemporaryFile returns all give null here.
MmioFile* Lookup(HMMIO handle)
{
    OpenFiles& open = TheFiles();
    std::lock_guard<std::mutex> lock(open.mutex);
    auto* file = static_cast<MmioFile*>(handle);
    return open.files.count(file) != 0 ? file : nullptr;
}

constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC kList = mmioFOURCC('L', 'I', 'S', 'T');

uint32_t ReadLe32(const unsigned char* b)
{
    // Each byte is widened before the shift, so a high top byte cannot land in a sign bit. The
    // bytes 24 00 00 00 (hex) read as 36.
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

bool WriteLe32(std::FILE* file, uint32_t value)
{
    const unsigned char bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return std::fwrite(bytes, 1, 4, file) == 4;
}

int64_t Tell(std::FILE* file)
{
    return int64_t(std::ftell(file));
}

// Takes 64-bit offsets so that callers can add chunk sizes without wrapping; a sum beyond
// INT32_MAX is refused here.
bool SeekTo(std::FILE* file, int64_t offset)
{
    return offset >= 0 && offset <= INT32_MAX && std::fseek(file, long(offset), SEEK_SET) == 0;
}

// Opens a regular file to write, following no link and never blocking on a pipe or device.
std::FILE* OpenRegular(const char* gamePath, DWORD flags)
{
    const std::string host = platform::HostPath(gamePath);
    if (host.empty())
        return nullptr;
    const DWORD access = flags & 3u;
    int mode = access == MMIO_WRITE ? O_WRONLY : access == MMIO_READWRITE ? O_RDWR : O_RDONLY;
    // Creating needs write access even when only reading was asked for, because the file is
    // emptied below.
    if ((flags & MMIO_CREATE) != 0)
        mode = (access == MMIO_READ ? O_RDWR : mode) | O_CREAT;
    const int fd = open(host.c_str(), mode | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    const int status = fcntl(fd, F_GETFL);
    // The checks run on the open descriptor, not the path, so they hold for the very file that was
    // opened. Emptying comes last, after the file has proved regular, which is why the open does
    // not ask for truncation itself. Non-blocking mode served only the open and is taken off
    // again.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 ||
        ((flags & MMIO_CREATE) != 0 && ftruncate(fd, 0) != 0)) {
        close(fd);
        return nullptr;
    }
    // With fdopen, "wb" does not truncate, so a file opened to write without MMIO_CREATE keeps its
    // contents.
    const char* stdioMode = (mode & O_ACCMODE) == O_RDONLY ? "rb" : (mode & O_ACCMODE) == O_WRONLY ? "wb" : "r+b";
    std::FILE* file = fdopen(fd, stdioMode);
    // The stream owns the descriptor only if fdopen succeeded; otherwise it is still ours to
    // close.
    if (file == nullptr)
        close(fd);
    return file;
}

bool ValidPrefix(const char* prefix)
{
    // Looks at no more than 9 bytes: a result of 9 already means too long. Allowing only letters
    // and digits keeps separators and dots out of the path built from the prefix.
    const size_t length = strnlen(prefix, 9);
    if (length < 1 || length > 8)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = prefix[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// The buffer holds the prefix on entry and the full path on success, so it needs room for MAX_PATH
// characters. The file is left behind empty and closed, and the caller opens it by name.
HMMIO MakeTemporaryFile(char* buffer, MMIOINFO* info)
{
    const auto fail = [info](MMRESULT why) {
        if (info != nullptr)
            info->wErrorRet = why;
        return HMMIO(nullptr);
    };
    if (!ValidPrefix(buffer))
        return fail(MMSYSERR_INVALPARAM);
    char windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryA(windows, sizeof(windows));
    // A length at or above the buffer's size means the path did not fit and the buffer holds no
    // usable text.
    if (length == 0 || length >= sizeof(windows))
        return fail(MMIOERR_CANNOTOPEN);
    std::string why;
    const std::string folder = platform::PrivateSubFolder(windows, "TEMP", &why);
    if (folder.empty()) {
        std::fprintf(stderr, "No folder for temporary files: %s\n", platform::Escaped(why).c_str());
        return fail(MMIOERR_CANNOTOPEN);
    }
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        char unique[16];
        std::snprintf(unique, sizeof unique, "%08X", unsigned(random()));
        const std::string path = folder + "/" + buffer + unique + ".TMP";
        if (path.size() >= size_t(MAX_PATH))
            return fail(MMIOERR_CANNOTOPEN);
        // O_EXCL makes creating the file and claiming its name one step: if the name exists, the
        // open fails and the next attempt draws another number.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0)
            continue;
        close(fd);
        std::memcpy(buffer, path.c_str(), path.size() + 1);
        // Only a non-null sign of success, not an open handle; the other calls here refuse it.
        return reinterpret_cast<HMMIO>(uintptr_t(1));
    }
    return fail(MMIOERR_CANNOTOPEN);
}

} // namespace

HMMIO mmioOpenA(char* fileName, MMIOINFO* info, DWORD flags)
{
    if (info != nullptr)
        info->wErrorRet = MMSYSERR_NOERROR;
    if (fileName == nullptr || (flags & 3u) == 3u) {
        if (info != nullptr)
            info->wErrorRet = MMSYSERR_INVALPARAM;
        return nullptr;
    }
    if (FAILED(platform::EnterCall("mmioOpen", {flags}))) {
        if (info != nullptr)
            info->wErrorRet = MMIOERR_CANNOTOPEN;
        return nullptr;
    }
    // Taken before the access bits are looked at, since this request makes a name and opens no
    // stream for the caller.
    if ((flags & MMIO_GETTEMP) != 0)
        return MakeTemporaryFile(fileName, info);
    // A file only read is opened as every other reader of the game opens one (a link to a regular
    // file is read; anything else is refused with a line on standard error and noted as a failed
    // open); a file written follows no link.
    const bool readOnly = (flags & (3u | MMIO_CREATE)) == MMIO_READ;
    std::FILE* stream = readOnly ? platform::OpenForRead(fileName) : OpenRegular(fileName, flags);
    if (stream == nullptr) {
        if (info != nullptr)
            info->wErrorRet = MMIOERR_CANNOTOPEN;
        return nullptr;
    }
    auto* file = new MmioFile;
    file->file = stream;
    OpenFiles& open = TheFiles();
    std::lock_guard<std::mutex> lock(open.mutex);
    open.files.insert(file);
    return file;
}

MMRESULT mmioClose(HMMIO handle, UINT)
{
    MmioFile* file = nullptr;
    {
        OpenFiles& open = TheFiles();
        std::lock_guard<std::mutex> lock(open.mutex);
        file = static_cast<MmioFile*>(handle);
        // Erasing is both the check and the claim: of two closes of one handle, only the first
        // gets past this, so the stream is closed and freed once.
        if (open.files.erase(file) == 0)
            return MMSYSERR_INVALHANDLE;
    }
    // Closing flushes what stdio still holds, so a failed write may show up only here. The handle
    // is gone either way.
    const bool written = std::fclose(file->file) == 0;
    delete file;
    return written ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

LONG mmioRead(HMMIO handle, char* buffer, LONG count)
{
    MmioFile* file = Lookup(handle);
    if (file == nullptr || buffer == nullptr || count < 0)
        return -1;
    const size_t read = std::fread(buffer, 1, size_t(count), file->file);
    // A short count at the end of the file is a normal result, down to 0; only a stream error
    // gives -1.
    if (read < size_t(count) && std::ferror(file->file) != 0)
        return -1;
    return LONG(read);
}

LONG mmioWrite(HMMIO handle, const char* buffer, LONG count)
{
    if (FAILED(platform::EnterCall("mmioWrite", {count})))
        return -1;
    MmioFile* file = Lookup(handle);
    if (file == nullptr || buffer == nullptr || count < 0)
        return -1;
    return LONG(std::fwrite(buffer, 1, size_t(count), file->file));
}

LONG mmioSeek(HMMIO handle, LONG offset, int origin)
{
    MmioFile* file = Lookup(handle);
    if (file == nullptr || (origin != SEEK_SET && origin != SEEK_CUR && origin != SEEK_END))
        return -1;
    if (std::fseek(file->file, long(offset), origin) != 0)
        return -1;
    const int64_t position = Tell(file->file);
    return position >= 0 && position <= INT32_MAX ? LONG(position) : -1;
}

MMRESULT mmioDescend(HMMIO handle, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags)
{
    MmioFile* file = Lookup(handle);
    if (file == nullptr || chunk == nullptr)
        return MMSYSERR_INVALPARAM;
    // A parent limits the search to its own data: a RIFF chunk at offset 0 with size 36 has its
    // data at 8 and ends at 44, so a last header may start at 36 at the latest.
    const int64_t end = parent != nullptr ? int64_t(parent->dwDataOffset) + parent->cksize : int64_t(INT32_MAX);
    for (;;) {
        const int64_t at = Tell(file->file);
        if (at < 0 || at + 8 > end)
            return MMIOERR_CHUNKNOTFOUND;
        unsigned char header[8];
        if (std::fread(header, 1, 8, file->file) != 8)
            return MMIOERR_CHUNKNOTFOUND;
        const FOURCC id = ReadLe32(header);
        const DWORD size = ReadLe32(header + 4);
        FOURCC type = 0;
        const bool hasType = id == kRiff || id == kList;
        if (hasType) {
            unsigned char bytes[4];
            if (at + 12 > end || std::fread(bytes, 1, 4, file->file) != 4)
                return MMIOERR_CHUNKNOTFOUND;
            type = ReadLe32(bytes);
        }
        // With no find flag the first chunk met is taken, whatever its kind. Chunks that do not
        // match are skipped whole, so the search does not enter a list's children.
        bool match = true;
        if ((flags & MMIO_FINDCHUNK) != 0)
            match = id == chunk->ckid;
        else if ((flags & MMIO_FINDRIFF) != 0)
            match = id == kRiff && type == chunk->fccType;
        else if ((flags & MMIO_FINDLIST) != 0)
            match = id == kList && type == chunk->fccType;
        if (match) {
            if (at + 8 > INT32_MAX)
                return MMIOERR_CHUNKNOTFOUND;
            chunk->ckid = id;
            chunk->cksize = size;
            chunk->fccType = type;
            // The data offset points just after the size field, even for RIFF and LIST, because
            // their size counts the four type bytes. The file position is then already past the
            // type, at the first child.
            chunk->dwDataOffset = DWORD(at + 8);
            chunk->dwFlags = 0;
            return MMSYSERR_NOERROR;
        }
        // Past this chunk and its pad byte.
        if (!SeekTo(file->file, at + 8 + int64_t(size) + (size & 1u)))
            return MMIOERR_CHUNKNOTFOUND;
    }
}

MMRESULT mmioAscend(HMMIO handle, MMCKINFO* chunk, UINT)
{
    MmioFile* file = Lookup(handle);
    if (file == nullptr || chunk == nullptr)
        return MMSYSERR_INVALPARAM;
    // A chunk just created gets its real size from the current position, so the caller must stand
    // at the end of its data. With data at 8 and the position at 44 the size is 36, written at
    // offset 4. Inner chunks must be ascended before the one around them.
    if ((chunk->dwFlags & MMIO_DIRTY) != 0) {
        const int64_t end = Tell(file->file);
        if (end < int64_t(chunk->dwDataOffset))
            return MMIOERR_CANNOTSEEK;
        const DWORD size = DWORD(end - chunk->dwDataOffset);
        if (size != chunk->cksize) {
            if (!SeekTo(file->file, int64_t(chunk->dwDataOffset) - 4) || !WriteLe32(file->file, size))
                return MMIOERR_CANNOTWRITE;
            chunk->cksize = size;
        }
        // Back to the end after the size was patched, so the pad byte and the next chunk follow
        // the data. The pad byte is not counted in the chunk's own size.
        if (!SeekTo(file->file, end))
            return MMIOERR_CANNOTSEEK;
        if ((size & 1u) != 0 && std::fputc(0, file->file) == EOF)
            return MMIOERR_CANNOTWRITE;
        chunk->dwFlags &= ~MMIO_DIRTY;
        return std::fflush(file->file) == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
    }
    // Reading, the position may be anywhere in the chunk: data at 20 with size 5 leads to 20 + 5 +
    // 1 = 26.
    if (!SeekTo(file->file, int64_t(chunk->dwDataOffset) + chunk->cksize + (chunk->cksize & 1u)))
        return MMIOERR_CANNOTSEEK;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioCreateChunk(HMMIO handle, MMCKINFO* chunk, UINT flags)
{
    MmioFile* file = Lookup(handle);
    if (file == nullptr || chunk == nullptr)
        return MMSYSERR_INVALPARAM;
    const int64_t at = Tell(file->file);
    if (at < 0 || at + 12 > INT32_MAX)
        return MMIOERR_CANNOTSEEK;
    if ((flags & MMIO_CREATERIFF) != 0)
        chunk->ckid = kRiff;
    else if ((flags & MMIO_CREATELIST) != 0)
        chunk->ckid = kList;
    const bool hasType = (flags & (MMIO_CREATERIFF | MMIO_CREATELIST)) != 0;
    // The size written now is the caller's guess; mmioAscend replaces it if the data turns out to
    // have another length.
    if (!WriteLe32(file->file, chunk->ckid) || !WriteLe32(file->file, chunk->cksize) ||
        (hasType && !WriteLe32(file->file, chunk->fccType)))
        return MMIOERR_CANNOTWRITE;
    chunk->dwDataOffset = DWORD(at + 8);
    // Marks the size as provisional, which makes mmioAscend measure the chunk instead of merely
    // seeking past it.
    chunk->dwFlags = MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}
