// The multimedia file calls over stdio: RIFF chunks found, entered, left and written.
#pragma once

#include "platform/WinTypes.h"

using HMMIO = void*;
using FOURCC = DWORD;

constexpr FOURCC mmioFOURCC(char a, char b, char c, char d)
{
    return FOURCC(uint8_t(a)) | (FOURCC(uint8_t(b)) << 8) | (FOURCC(uint8_t(c)) << 16) | (FOURCC(uint8_t(d)) << 24);
}

// A chunk: identifier, size of its data, form type (RIFF and LIST), file offset of its data.
struct MMCKINFO {
    FOURCC ckid = 0;
    DWORD cksize = 0;
    FOURCC fccType = 0;
    DWORD dwDataOffset = 0;
    DWORD dwFlags = 0;
};
constexpr DWORD MMIO_DIRTY = 0x10000000; // made by mmioCreateChunk: its size is written on ascending

struct MMIOINFO {
    UINT wErrorRet = 0; // why mmioOpenA failed
};

constexpr DWORD MMIO_READ = 0x0;
constexpr DWORD MMIO_WRITE = 0x1;
constexpr DWORD MMIO_READWRITE = 0x2;
constexpr DWORD MMIO_CREATE = 0x1000;
constexpr DWORD MMIO_ALLOCBUF = 0x10000;
constexpr DWORD MMIO_GETTEMP = 0x20000;

constexpr UINT MMIO_FINDCHUNK = 0x10;
constexpr UINT MMIO_FINDRIFF = 0x20;
constexpr UINT MMIO_FINDLIST = 0x40;
constexpr UINT MMIO_CREATERIFF = 0x20;
constexpr UINT MMIO_CREATELIST = 0x40;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MMIOERR_CANNOTOPEN = 257;
constexpr MMRESULT MMIOERR_CANNOTREAD = 259;
constexpr MMRESULT MMIOERR_CANNOTWRITE = 260;
constexpr MMRESULT MMIOERR_CANNOTSEEK = 261;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 265;

// Opens a game path (MMIO_READ, MMIO_WRITE or MMIO_READWRITE, with MMIO_CREATE to make or empty
// it). Only regular files are opened: one only read as platform::OpenForRead opens it (through a
// link too); one written through no link. Null on failure.
// With MMIO_GETTEMP the buffer (MAX_PATH bytes) holds a bare prefix of 1 to 8 letters or digits:
// a new empty file <prefix><unique>.TMP is made in the TEMP folder of GetWindowsDirectoryA, its
// path replaces the prefix, and the result is non-null but no handle (nothing to close).
HMMIO mmioOpenA(char* fileName, MMIOINFO* info, DWORD flags);
MMRESULT mmioClose(HMMIO file, UINT flags);
// Bytes read or written, or -1.
LONG mmioRead(HMMIO file, char* buffer, LONG count);
LONG mmioWrite(HMMIO file, const char* buffer, LONG count);
// The new position (origin SEEK_SET, SEEK_CUR or SEEK_END), or -1.
LONG mmioSeek(HMMIO file, LONG offset, int origin);
// Finds a chunk from the current position onward, within the parent when one is given, and
// enters it: the position is then at its data (after the form type for RIFF and LIST).
MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
// Leaves a chunk: a made one gets its size written and a pad byte when the size is odd; the
// position moves past its end (and the pad byte).
MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags);
// Writes a chunk header (with the form type for MMIO_CREATERIFF and MMIO_CREATELIST) at the
// current position and enters it.
MMRESULT mmioCreateChunk(HMMIO file, MMCKINFO* chunk, UINT flags);
