// Clipboard text: SDL2's clipboard when the opener has a window on a display, memory otherwise.
#include "platform/Clipboard.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/CallHook.h"

namespace {

// Larger requests are refused as a system would refuse them, not attempted.
constexpr size_t kMaxBlock = size_t(64) << 20;

// One allocation. The Block's own address is the handle, while GlobalLock gives out the address of
// its bytes, so the two must not be mixed up. The vector keeps its length after creation, which
// keeps locked pointers valid until the block is erased.
struct Block {
    std::vector<uint8_t> bytes; // one byte more than asked, so that a lock never returns null
    size_t size = 0;
    int locks = 0;
    // While set, GlobalFree refuses the block and DropText is what erases it.
    bool ownedByClipboard = false;
};

// The mutex guards every field and every block. The helpers below do not take it themselves, so
// their callers must hold it. text is either null or the handle of a block marked
// ownedByClipboard.
struct Clipboard {
    std::recursive_mutex mutex;
    std::map<void*, std::unique_ptr<Block>> blocks;
    bool open = false;
    bool desktop = false; // the opener's window is on a display
    HGLOBAL text = nullptr;
};

Clipboard& TheClipboard()
{
    static Clipboard clipboard;
    return clipboard;
}

// The handle is only compared as a key, not followed, so null or an unknown pointer simply finds
// nothing.
Block* Find(HGLOBAL handle)
{
    auto found = TheClipboard().blocks.find(handle);
    return found != TheClipboard().blocks.end() ? found->second.get() : nullptr;
}

HGLOBAL NewBlock(const void* bytes, size_t size)
{
    auto block = std::make_unique<Block>();
    // The bytes start as zeros, and the extra one keeps data() usable for a size of 0 without
    // being counted in size.
    block->bytes.assign(size + 1, 0);
    block->size = size;
    if (bytes != nullptr && size > 0)
        std::memcpy(block->bytes.data(), bytes, size);
    // Taken before the move empties block; the object itself stays at this address.
    void* handle = block.get();
    TheClipboard().blocks.emplace(handle, std::move(block));
    return handle;
}

// Erasing frees the bytes, so pointers locked from the old text end here.
void DropText()
{
    Clipboard& clipboard = TheClipboard();
    if (clipboard.text != nullptr)
        clipboard.blocks.erase(clipboard.text);
    clipboard.text = nullptr;
}

// The game's text is single-byte; the desktop's is UTF-8. Latin-1 maps one to one onto the first
// 256 code points; anything beyond becomes '?'.
std::string ToUtf8(const uint8_t* bytes, size_t size)
{
    std::string text;
    // Ends at the first NUL or at size, so the bytes need not be terminated.
    for (size_t i = 0; i < size && bytes[i] != 0; ++i) {
        const uint8_t c = bytes[i];
        if (c < 0x80) {
            text += char(c);
        } else {
            // For example 0xE9 becomes 0xC3 0xA9.
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

std::string FromUtf8(const char* text)
{
    std::string bytes;
    const auto* at = reinterpret_cast<const uint8_t*>(text);
    while (*at != 0) {
        const uint8_t c = *at;
        // The lead byte tells the sequence's length; 0 marks a byte that cannot start one, such as
        // a stray continuation byte.
        int length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t code = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
        int taken = 1;
        // The terminating NUL is no continuation byte, so a sequence cut off at the end stops here
        // and is not read past.
        for (; taken < length && (at[taken] & 0xC0) == 0x80; ++taken)
            code = (code << 6) | (at[taken] & 0x3F);
        // A broken sequence gives one '?' and skips only the bytes it used: 0xC3 followed by 'A'
        // becomes "?A".
        if (length == 0 || taken < length) {
            bytes += '?';
            at += taken;
            continue;
        }
        bytes += code < 256 ? char(code) : '?';
        at += length;
    }
    return bytes;
}

// Without a hook this is false. Callers ask before taking the mutex, so a hook runs outside it.
bool Refused(const char* call)
{
    return FAILED(platform::EnterCall(call));
}

} // namespace

HGLOBAL GlobalAlloc(UINT, size_t bytes)
{
    // The hook is asked first and so also sees requests that are too large. The flags are ignored:
    // blocks are always zeroed.
    if (Refused("GlobalAlloc") || bytes > kMaxBlock)
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(TheClipboard().mutex);
    try {
        return NewBlock(nullptr, bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* GlobalLock(HGLOBAL handle)
{
    if (Refused("GlobalLock"))
        return nullptr;
    std::lock_guard<std::recursive_mutex> lock(TheClipboard().mutex);
    Block* block = Find(handle);
    if (block == nullptr)
        return nullptr;
    ++block->locks;
    return block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL handle)
{
    std::lock_guard<std::recursive_mutex> lock(TheClipboard().mutex);
    Block* block = Find(handle);
    if (block == nullptr || block->locks == 0)
        return FALSE;
    // FALSE also reports the last unlock: with two locks the first call gives TRUE and the second
    // FALSE.
    return --block->locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL handle)
{
    std::lock_guard<std::recursive_mutex> lock(TheClipboard().mutex);
    const Block* block = Find(handle);
    return block != nullptr ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle)
{
    std::lock_guard<std::recursive_mutex> lock(TheClipboard().mutex);
    const Block* block = Find(handle);
    // As in the Windows call, returning the handle means it was not freed and null means success.
    if (block == nullptr || block->ownedByClipboard)
        return handle;
    TheClipboard().blocks.erase(handle);
    return nullptr;
}

BOOL OpenClipboard(HWND owner)
{
    if (Refused("OpenClipboard"))
        return FALSE;
    Clipboard& clipboard = TheClipboard();
    std::lock_guard<std::recursive_mutex> lock(clipboard.mutex);
    if (clipboard.open)
        return FALSE;
    clipboard.open = true;
    // Decided once per opening, so the calls up to CloseClipboard agree on whether the desktop
    // takes part.
    clipboard.desktop = owner != nullptr && platform::GetNativeWindow(owner) != nullptr;
    return TRUE;
}

BOOL CloseClipboard()
{
    Clipboard& clipboard = TheClipboard();
    std::lock_guard<std::recursive_mutex> lock(clipboard.mutex);
    if (!clipboard.open)
        return FALSE;
    // The text stays for the next opener.
    clipboard.open = false;
    clipboard.desktop = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    Clipboard& clipboard = TheClipboard();
    std::lock_guard<std::recursive_mutex> lock(clipboard.mutex);
    if (!clipboard.open)
        return FALSE;
    DropText();
    if (clipboard.desktop)
        SDL_SetClipboardText("");
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE handle)
{
    if (Refused("SetClipboardData"))
        return nullptr;
    Clipboard& clipboard = TheClipboard();
    std::lock_guard<std::recursive_mutex> lock(clipboard.mutex);
    Block* block = Find(handle);
    // Everything is checked before the old text is dropped. Refusing an owned block matters here:
    // handing in the current text again would let DropText erase the very block being set.
    if (!clipboard.open || format != CF_TEXT || block == nullptr || block->ownedByClipboard)
        return nullptr;
    DropText();
    block->ownedByClipboard = true;
    // The caller's locks end with the handover, so a later GlobalUnlock gives FALSE.
    block->locks = 0;
    clipboard.text = handle;
    if (clipboard.desktop)
        SDL_SetClipboardText(ToUtf8(block->bytes.data(), block->size).c_str());
    return handle;
}

HANDLE GetClipboardData(UINT format)
{
    Clipboard& clipboard = TheClipboard();
    std::lock_guard<std::recursive_mutex> lock(clipboard.mutex);
    if (!clipboard.open || format != CF_TEXT)
        return nullptr;
    if (clipboard.desktop) {
        if (SDL_HasClipboardText() != SDL_TRUE)
            return nullptr;
        char* text = SDL_GetClipboardText();
        if (text == nullptr)
            return nullptr;
        std::string bytes = FromUtf8(text);
        // SDL allocated this text, so SDL must free it.
        SDL_free(text);
        if (bytes.size() > kMaxBlock)
            return nullptr;
        // Each desktop read replaces the stored block, so a handle from an earlier read is no
        // longer valid.
        DropText();
        // The terminator counts in the size: "abc" gives a block of 4.
        bytes += '\0';
        clipboard.text = NewBlock(bytes.data(), bytes.size());
        Find(clipboard.text)->ownedByClipboard = true;
    }
    return clipboard.text;
}

namespace platform {

// Works without opening the clipboard and adds no terminator to the size, so "abc" is a block of
// 3.
void SeedClipboard(const std::string& bytes)
{
    std::lock_guard<std::recursive_mutex> lock(TheClipboard().mutex);
    DropText();
    TheClipboard().text = NewBlock(bytes.data(), bytes.size());
    Find(TheClipboard().text)->ownedByClipboard = true;
}

std::string ClipboardBytes()
{
    std::lock_guard<std::recursive_mutex> lock(TheClipboard().mutex);
    const Block* block = Find(TheClipboard().text);
    // Copies the full size, NULs included; with no text stored the result is empty.
    return block != nullptr ? std::string(block->bytes.begin(), block->bytes.begin() + std::ptrdiff_t(block->size))
                            : std::string();
}

void ResetClipboard()
{
    std::lock_guard<std::recursive_mutex> lock(TheClipboard().mutex);
    // Only the clipboard's own block goes; blocks still held by callers keep their handles.
    DropText();
    TheClipboard().open = false;
    TheClipboard().desktop = false;
}

} // namespace platform
