/*
 * Plays MPEG movies through FFmpeg behind the multimedia stream COM interfaces, drawing pictures
 * into a 16-bit DirectDraw surface and sending sound through a looping DirectSound buffer.
 * CoCreateInstance, on a thread that has called CoInitialize, makes the multimedia stream; it must
 * be initialized and given a video stream before it accepts a file, and it can run only after
 * that. The multimedia stream, its video stream and the samples share one Movie, which holds the
 * decoders and the stream clock. The caller drives everything: a sample's Update tops up the
 * sound, decodes up to the present stream time and draws the newest frame that is due. Picture and
 * sound read the file through separate demuxers, so neither waits for the other's packets.
 */
#include "platform/MediaStream.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/CallHook.h"
#include "platform/DebugOutput.h"
#include "platform/DirectSound.h"
#include "platform/Files.h"
#include "platform/Time.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
}

namespace {

using platform::EnterCall;

// Raised by the MediaObject constructor and lowered by its destructor, so a count that does not
// return to its earlier value after a movie is released means a leaked reference.
std::atomic<int> gLiveObjects{0};
std::atomic<int> gFramesConverted{0};
// Counted per thread: CoCreateInstance is refused on a thread that has not called CoInitialize
// itself, even if another thread has.
thread_local int tComStarts = 0;

constexpr const char* kFormats = "mpeg,mpegvideo";
// The decoders of MPEG video and MPEG audio layers 1-3, as the demuxer's probe may open them.
constexpr const char* kCodecs = "mpeg1video,mpeg2video,mp1,mp1float,mp2,mp2float,mp3,mp3float";
// 2,097,152 bytes, the most FFmpeg reads while it works out the format and the streams.
constexpr int64_t kProbeBytes = 2 << 20;

// Opens a regular file as an MPEG system or video stream, with only our formats and decoders
// allowed and a bounded probe, and reads its stream information. `format` is null when the open
// failed; otherwise the caller closes it, also after a false return.
bool OpenMovieFile(const std::string& hostPath, AVFormatContext*& format)
{
    // A folder, pipe or device could stall the open: regular files only, and the one checked.
    const int fd = platform::OpenReadDescriptor(hostPath.c_str());
    if (fd < 0)
        return false;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", kFormats, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "codec_whitelist", kCodecs, 0);
    av_dict_set_int(&options, "probesize", kProbeBytes, 0);
    // The URL is built from the descriptor just checked, not from the host path, so a file swapped
    // in under the same name is not opened. The descriptor has to stay open until
    // avformat_open_input returns.
    const std::string url = "file:" + platform::DescriptorPath(fd);
    const int opened = avformat_open_input(&format, url.c_str(), nullptr, &options);
    close(fd);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed on
    // success and on failure alike.
    av_dict_free(&options);
    if (opened < 0) {
        format = nullptr;
        return false;
    }
    return avformat_find_stream_info(format, nullptr) >= 0;
}
// 40 ms is 25 frames a second; it stands when the stream gives no usable frame rate.
constexpr int64_t kDefaultFrameMs = 40;

// Stream time has 10,000 units to the millisecond, so 15,000,000 becomes 1500. The division drops
// the remainder: a time below 10,000 becomes 0, which Movie::Rewind takes as the start of the
// file.
int64_t MillisecondsOf(STREAM_TIME time)
{
    return time / 10000;
}

// The decoding state shared by a stream, its video stream and the samples.
// The movie's MPEG audio, read by a demuxer of its own so that it can run ahead of the picture,
// played through a looping secondary buffer of the sound device that is refilled on each frame.
struct MovieAudio {
    ~MovieAudio() { Close(); }

    // Copes with a half-finished Open and with being called twice: the FFmpeg calls accept null
    // and set the pointers back to null, and the two sound pointers are cleared by hand. The
    // buffer is stopped and released before the device that made it.
    void Close()
    {
        if (buffer != nullptr) {
            buffer->Stop();
            buffer->Release();
            buffer = nullptr;
        }
        if (device != nullptr) {
            device->Release();
            device = nullptr;
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        queue.clear();
        open = false;
    }

    bool Open(const std::string& hostPath);
    // Decoded bytes onto the queue; false at the end of the stream or when the budget ran out.
    bool DecodeMore(int& budget);
    void Append(const AVFrame& decoded);
    // Counts what the play cursor passed since it was last looked at.
    bool CatchUp();
    // Tops the buffer up to the lead ahead of the play cursor; stops it when all is played.
    void Feed();
    void Start();
    void Halt();
    bool Rewind();

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    IDirectSound* device = nullptr;
    IDirectSoundBuffer* buffer = nullptr;
    int index = -1;
    int channels = 0;
    // The looping buffer holds one second of sound and the lead is about half of that; Open
    // computes both from the sample rate and the channel count.
    DWORD bufferBytes = 0;
    DWORD leadBytes = 0;
    DWORD lastCursor = 0;
    // `written` and `played` are running byte totals that do not wrap with the buffer; `written %
    // bufferBytes` is the place to write next. Their difference is the sound still waiting ahead
    // of the play cursor, and Feed keeps it from going negative.
    uint64_t written = 0;
    uint64_t played = 0;
    std::vector<uint8_t> queue;
    // Bytes of the queue before this index are already in the sound buffer. The queue is cleared
    // only once it is used up, which avoids shifting the remaining bytes after each copy.
    size_t queueStart = 0;
    bool open = false;
    // `readEnded` means the file has no more packets, though the decoder may still hold frames;
    // `drained` means the decoder will give no more either. Only `drained` ends the sound.
    bool readEnded = false;
    bool drained = false;
    bool playing = false;
};

void LogAudio(const char* what)
{
    OutputDebugStringA((std::string("MediaStream: movie audio ") + what + "\n").c_str());
}

// Builds the decoder first and the sound buffer last, and sets `open` only when all of it exists.
// A false return can leave members half made; the owner then destroys the object, and Close cleans
// up.
bool MovieAudio::Open(const std::string& hostPath)
{
    if (!OpenMovieFile(hostPath, format))
        return false;
    const AVCodec* decoder = nullptr;
    index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    // A movie without sound plays silent.
    if (index < 0 || decoder == nullptr)
        return false;
    const AVCodecParameters* parameters = format->streams[index]->codecpar;
    if (parameters->codec_id != AV_CODEC_ID_MP1 && parameters->codec_id != AV_CODEC_ID_MP2 &&
        parameters->codec_id != AV_CODEC_ID_MP3)
        return false;
    const int rate = parameters->sample_rate;
    channels = parameters->ch_layout.nb_channels;
    // The sound buffer is described as plain 16-bit PCM in mono or stereo, so other layouts and
    // rates outside these bounds are refused before a decoder is made.
    if (rate < int(DSBFREQUENCY_MIN) || rate > 48000 || channels < 1 || channels > 2) {
        LogAudio("format refused");
        return false;
    }
    codec = avcodec_alloc_context3(decoder);
    if (codec == nullptr || avcodec_parameters_to_context(codec, parameters) < 0)
        return false;
    codec->thread_count = 1;
    AVDictionary* codecOptions = nullptr;
    av_dict_set(&codecOptions, "codec_whitelist", kCodecs, 0);
    const int codecOpened = avcodec_open2(codec, decoder, &codecOptions);
    av_dict_free(&codecOptions);
    if (codecOpened < 0)
        return false;
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (packet == nullptr || frame == nullptr)
        return false;

    // One sample for all channels together. At 44,100 Hz stereo `align` is 4, the buffer is
    // 176,400 bytes and the lead is 88,200.
    const WORD align = WORD(channels * 2);
    WAVEFORMATEX wave{WAVE_FORMAT_PCM, WORD(channels), DWORD(rate), DWORD(rate) * align, align, 16, 0};
    // A second of sound, kept half a second ahead of the play cursor.
    bufferBytes = DWORD(rate) * align;
    // The rate is halved before it is multiplied, so the lead stays a whole number of samples: at
    // 11,025 Hz mono it is 5512 * 2 = 11,024 bytes, where half of the buffer would be the odd
    // 11,025.
    leadBytes = (DWORD(rate) / 2) * align;
    DSBUFFERDESC description;
    description.dwSize = kSoundBufferDescSize;
    description.dwFlags = DSBCAPS_GETCURRENTPOSITION2;
    description.dwBufferBytes = bufferBytes;
    description.lpwfxFormat = &wave;
    if (FAILED(DirectSoundCreate(nullptr, &device, nullptr)) || device == nullptr ||
        FAILED(device->CreateSoundBuffer(&description, &buffer, nullptr)) || buffer == nullptr) {
        LogAudio("has no sound buffer");
        return false;
    }
    open = true;
    return true;
}

// Turns a decoded frame into interleaved 16-bit samples, low byte first, at the end of the queue.
// A frame with another channel count, no samples or a missing plane is dropped whole, because the
// buffer's format was fixed in Open.
void MovieAudio::Append(const AVFrame& decoded)
{
    const int frameChannels = decoded.ch_layout.nb_channels;
    const auto sampleFormat = AVSampleFormat(decoded.format);
    if (frameChannels != channels || decoded.nb_samples <= 0 || decoded.nb_samples > 65536)
        return;
    const bool planar = av_sample_fmt_is_planar(sampleFormat) != 0;
    // Planar sound has one plane per channel, and each is read below; interleaved sound has plane
    // 0 only.
    for (int c = 0; c < (planar ? channels : 1); ++c)
        if (decoded.data[c] == nullptr)
            return;
    for (int i = 0; i < decoded.nb_samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            const int plane = planar ? c : 0;
            // In interleaved stereo, sample 3 of channel 1 is at index 3 * 2 + 1 = 7; in planar
            // sound it is at index 3 of plane 1.
            const int at = planar ? i : i * channels + c;
            int16_t value = 0;
            switch (sampleFormat) {
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P: value = reinterpret_cast<const int16_t*>(decoded.data[plane])[at]; break;
            case AV_SAMPLE_FMT_FLT:
            case AV_SAMPLE_FMT_FLTP: {
                const float sample = reinterpret_cast<const float*>(decoded.data[plane])[at];
                // Only a NaN differs from itself. std::clamp would let it through and its
                // conversion to an integer has no defined value, so it becomes silence.
                const float clamped = sample != sample ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
                // Full scale maps to 32767 and -32767, and 0.5 gives 16384, so the clamped value
                // cannot overflow 16 bits.
                value = int16_t(std::lround(double(clamped) * 32767.0));
                break;
            }
            // The sample format is the same for the whole frame, so an unsupported one leaves here
            // at the first sample, before anything is queued.
            default: return;
            }
            queue.push_back(uint8_t(uint16_t(value) & 0xFF));
            queue.push_back(uint8_t(uint16_t(value) >> 8));
        }
    }
}

// Asks the decoder for a frame first and reads a packet only when it wants input. True means that
// a frame was taken, not that bytes were queued, since Append may drop it; Feed therefore looks at
// the queue again. The budget counts packets of every stream, so a file with little sound cannot
// hold the caller for long.
bool MovieAudio::DecodeMore(int& budget)
{
    for (;;) {
        const int received = avcodec_receive_frame(codec, frame);
        if (received == 0) {
            Append(*frame);
            av_frame_unref(frame);
            return true;
        }
        // The end of the stream and a decoding error both finish the sound. So does a decoder that
        // asks for more input after the file has ended, which would otherwise loop forever.
        if (received != AVERROR(EAGAIN) || readEnded) {
            drained = true;
            return false;
        }
        if (budget <= 0)
            return false;
        --budget;
        if (av_read_frame(format, packet) < 0) {
            readEnded = true;
            // A null packet tells the decoder that no more input comes, so it hands out the frames
            // it still holds.
            avcodec_send_packet(codec, nullptr);
            continue;
        }
        // The picture is read by the movie's own demuxer; a packet the decoder refuses is skipped.
        if (packet->stream_index == index)
            avcodec_send_packet(codec, packet);
        av_packet_unref(packet);
    }
}

// Adds the distance the cursor moved, across the wrap if need be: with a buffer of 176,400 bytes,
// going from 176,000 to 400 gives (400 + 176,400 - 176,000) % 176,400 = 800. A full lap looks like
// no movement, so while the buffer plays the calls must be less than one second apart for `played`
// to stay exact.
bool MovieAudio::CatchUp()
{
    DWORD cursor = 0;
    if (FAILED(buffer->GetCurrentPosition(&cursor, nullptr)) || cursor >= bufferBytes)
        return false;
    played += (cursor + bufferBytes - lastCursor) % bufferBytes;
    lastCursor = cursor;
    return true;
}

// Measures what was played, copies queued sound until the lead is reached, then silences the rest
// of the buffer. It does nothing unless `playing` is set.
void MovieAudio::Feed()
{
    if (!open || !playing || !CatchUp())
        return;
    // Behind the cursor: what was not written in time is skipped, the buffer played silence.
    if (played > written)
        written = played;
    // A budget that runs out makes DecodeMore return false without setting `drained`; the loop
    // ends and the next Feed goes on from there.
    int budget = platform::kMoviePacketBudget;
    while (written - played < leadBytes) {
        if (queueStart >= queue.size()) {
            queue.clear();
            queueStart = 0;
            if (drained || !DecodeMore(budget))
                break;
            continue;
        }
        const DWORD room = DWORD(leadBytes - (written - played));
        // The mask rounds down to whole samples over all channels: in stereo 1003 bytes become
        // 1000. It relies on channels * 2 being a power of two, which Open ensures by allowing
        // only 1 or 2 channels.
        const DWORD bytes = DWORD(std::min<size_t>(room, queue.size() - queueStart)) & ~DWORD(channels * 2 - 1);
        // Less than one whole sample is left to copy; going round again would change nothing and
        // never end.
        if (bytes == 0)
            break;
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0;
        DWORD secondBytes = 0;
        // A range that runs past the end of the buffer comes back in two parts: 1000 bytes from
        // offset 176,000 of 176,400 are 400 at the end and 600 at the start.
        if (FAILED(buffer->Lock(DWORD(written % bufferBytes), bytes, &first, &firstBytes, &second, &secondBytes, 0)))
            return;
        const uint8_t* from = queue.data() + queueStart;
        if (first != nullptr && firstBytes <= bytes)
            std::copy(from, from + firstBytes, static_cast<uint8_t*>(first));
        if (second != nullptr && firstBytes + secondBytes <= bytes)
            std::copy(from + firstBytes, from + firstBytes + secondBytes, static_cast<uint8_t*>(second));
        buffer->Unlock(first, firstBytes, second, secondBytes);
        queueStart += bytes;
        written += bytes;
    }
    // The rest up to the cursor is silence, so that a late refill or the end plays nothing old.
    const DWORD quiet = DWORD(bufferBytes - (written - played));
    // This runs after each refill, because the buffer loops and would otherwise repeat what it
    // played a second ago. The silence is not added to `written`, so the next refill overwrites it
    // with real sound.
    if (quiet > 0) {
        void* first = nullptr;
        void* second = nullptr;
        DWORD firstBytes = 0;
        DWORD secondBytes = 0;
        if (SUCCEEDED(
                buffer->Lock(DWORD(written % bufferBytes), quiet, &first, &firstBytes, &second, &secondBytes, 0))) {
            if (first != nullptr)
                std::fill_n(static_cast<uint8_t*>(first), firstBytes, uint8_t(0));
            if (second != nullptr)
                std::fill_n(static_cast<uint8_t*>(second), secondBytes, uint8_t(0));
            buffer->Unlock(first, firstBytes, second, secondBytes);
        }
    }
    // Decoding ends well before the sound is heard, so the buffer is stopped only when the cursor
    // has passed the last byte written.
    if (drained && queueStart >= queue.size() && played >= written)
        Halt();
}

// `playing` is set before Feed, which returns at once without it. Feeding before Play puts sound
// under the cursor from the first moment. Feed may itself halt when there is nothing to play, so
// the flag is tested again.
void MovieAudio::Start()
{
    if (!open || playing)
        return;
    playing = true;
    Feed();
    if (playing && FAILED(buffer->Play(0, 0, DSBPLAY_LOOPING)))
        playing = false;
}

// Keeps the queue and the byte totals, so a later Start goes on from the same place.
void MovieAudio::Halt()
{
    if (!open)
        return;
    buffer->Stop();
    playing = false;
}

// Goes back to the first byte of the file and leaves the sound halted; Start has to be called to
// hear it. False means the sound can no longer be used, and Movie::Rewind then drops it.
bool MovieAudio::Rewind()
{
    if (!open)
        return true;
    Halt();
    if (av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) < 0)
        return false;
    // Removes frames from before the seek and also ends the draining state set by the null packet;
    // without it a sound track that had finished would accept no more packets.
    avcodec_flush_buffers(codec);
    av_packet_unref(packet);
    queue.clear();
    queueStart = 0;
    readEnded = drained = false;
    // What the buffer still holds is never played: the next feed starts at the cursor.
    if (!CatchUp())
        return false;
    written = played;
    return true;
}

// One movie: its picture decoder, its clock and, if asked for, its sound. At most two frames are
// held, `pending`, which is decoded but not yet due, and `due`, the one last taken for drawing.
struct Movie {
    ~Movie() { Close(); }

    void Close();
    void CloseVideo()
    {
        av_frame_free(&pending);
        av_frame_free(&due);
        av_packet_free(&packet);
        avcodec_free_context(&video);
        avformat_close_input(&format);
        open = false;
    }

    bool Open(const std::string& hostPath);
    // The next decoded frame into `pending`; false at the end of the stream (drained) or when the
    // packet budget ran out first.
    bool DecodeNext(int& budget);
    int64_t TimeOf(const AVFrame* frame);
    // While running, the time is the stored position plus what has passed since `runStart`:
    // position 2000, started at 50,000 and read at 51,500 gives 3500 ms. While stopped it is the
    // position alone, and `runStart` has no meaning.
    int64_t StreamTime() const
    {
        const int64_t now = int64_t(timeGetTime());
        return running ? position + (now - int64_t(runStart)) : position;
    }
    bool Rewind(int64_t milliseconds);

    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* pending = nullptr;
    AVFrame* due = nullptr;
    int videoIndex = -1;
    int width = 0;
    int height = 0;
    AVRational timeBase{1, 90000};
    int64_t startPts = 0;
    int64_t frameMs = kDefaultFrameMs;
    int64_t pendingTime = 0;
    int64_t shownTime = 0;
    // -1 means no frame has been timed since the file was opened or last rewound.
    int64_t lastFrameTime = -1;
    bool open = false;
    bool havePending = false;
    // `packet` still holds data the decoder would not take yet; it must be sent before another
    // packet is read over it.
    bool heldPacket = false;
    bool readEnded = false;
    bool drained = false;
    bool shownAny = false;
    bool running = false;
    DWORD runStart = 0;
    int64_t position = 0;
    // Asked for by the audio stream with its default renderer; made when the file opens.
    bool wantAudio = false;
    // Null when sound was not asked for, could not be opened or was dropped by a seek; the picture
    // does not depend on it.
    std::unique_ptr<MovieAudio> audio;
};

// Sets `open` only when decoder, packet and both frames exist. After a false return the members
// may be half made, and the caller must call Close before trying another file.
bool Movie::Open(const std::string& hostPath)
{
    if (!OpenMovieFile(hostPath, format))
        return false;
    const AVCodec* decoder = nullptr;
    videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (videoIndex < 0 || decoder == nullptr)
        return false;
    const AVStream* stream = format->streams[videoIndex];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->codec_id != AV_CODEC_ID_MPEG1VIDEO && parameters->codec_id != AV_CODEC_ID_MPEG2VIDEO)
        return false;
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > platform::kMaxMovieSide ||
        parameters->height > platform::kMaxMovieSide)
        return false;
    width = parameters->width;
    height = parameters->height;
    video = avcodec_alloc_context3(decoder);
    if (video == nullptr || avcodec_parameters_to_context(video, parameters) < 0)
        return false;
    // One thread: the same frames in the same order on every machine.
    video->thread_count = 1;
    AVDictionary* codecOptions = nullptr;
    av_dict_set(&codecOptions, "codec_whitelist", kCodecs, 0);
    const int codecOpened = avcodec_open2(video, decoder, &codecOptions);
    av_dict_free(&codecOptions);
    if (codecOpened < 0)
        return false;
    timeBase = stream->time_base.num > 0 && stream->time_base.den > 0 ? stream->time_base : AVRational{1, 90000};
    startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // The length of one frame is 1000 * den / num, rounded: 25/1 gives 40 ms and 30000/1001 gives
    // 33 ms. The clamp keeps an absurd rate from giving zero or a wait of more than a second.
    const AVRational rate = av_guess_frame_rate(format, const_cast<AVStream*>(stream), nullptr);
    if (rate.num > 0 && rate.den > 0)
        frameMs = std::clamp<int64_t>(av_rescale(1000, rate.den, rate.num), 1, 1000);
    packet = av_packet_alloc();
    pending = av_frame_alloc();
    due = av_frame_alloc();
    if (packet == nullptr || pending == nullptr || due == nullptr)
        return false;
    open = true;
    return true;
}

// Uses the frame's timestamp counted from the start of the stream: 7200 ticks of 1/90000 second
// are 80 ms. A frame without a usable timestamp follows the last one by `frameMs`, or is at 0 if
// it is the first. It remembers the result, so it must be called just once for each frame, in
// decoding order.
int64_t Movie::TimeOf(const AVFrame* frame)
{
    const int64_t pts = frame->best_effort_timestamp;
    int64_t time = lastFrameTime < 0 ? 0 : lastFrameTime + frameMs;
    if (pts != AV_NOPTS_VALUE && pts >= startPts)
        time = av_rescale_q(pts - startPts, timeBase, AVRational{1, 1000});
    lastFrameTime = time;
    return time;
}

// Overwrites `pending`, so it may be called only when `havePending` is false. False without
// `drained` means only that the budget ran out, and a later call carries on.
bool Movie::DecodeNext(int& budget)
{
    for (;;) {
        const int received = avcodec_receive_frame(video, pending);
        if (received == 0) {
            // A frame of another size than the surface's is not drawn.
            if (pending->width != width || pending->height != height) {
                av_frame_unref(pending);
                continue;
            }
            pendingTime = TimeOf(pending);
            havePending = true;
            return true;
        }
        if (received != AVERROR(EAGAIN) || readEnded) {
            drained = true;
            return false;
        }
        if (heldPacket) {
            // Any answer but EAGAIN means the decoder has taken or refused the packet, so it is
            // done with. On EAGAIN it is kept and the loop collects another frame first.
            if (avcodec_send_packet(video, packet) != AVERROR(EAGAIN)) {
                av_packet_unref(packet);
                heldPacket = false;
            }
            continue;
        }
        if (budget <= 0)
            return false;
        --budget;
        if (av_read_frame(format, packet) < 0) {
            readEnded = true;
            avcodec_send_packet(video, nullptr);
            continue;
        }
        // The decoder is full: it must give out a frame before it takes this packet. Dropping the
        // packet instead would damage the pictures that depend on it.
        if (packet->stream_index == videoIndex && avcodec_send_packet(video, packet) == AVERROR(EAGAIN)) {
            heldPacket = true;
            continue;
        }
        // Audio is not played here, and a packet the decoder refuses is skipped.
        av_packet_unref(packet);
    }
}

// Moves the file position, empties the decoder and restarts the clock at the new time. `running`
// is left as it was, so a running movie continues from there.
bool Movie::Rewind(int64_t milliseconds)
{
    // The start is the file's first byte; a time within the movie is looked up by timestamp.
    int seeked = 0;
    if (milliseconds <= 0) {
        milliseconds = 0;
        seeked = av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE);
    } else {
        // FFmpeg seeks in microseconds on the file's own time line: 1500 ms is 1,500,000, plus the
        // file's start time, which need not be zero.
        int64_t target = av_rescale(milliseconds, AV_TIME_BASE, 1000);
        if (format->start_time != AV_NOPTS_VALUE)
            target += format->start_time;
        // Backward lands at or before the target, where decoding can begin. Update then takes the
        // frames up to the target one after another and draws only the last.
        seeked = av_seek_frame(format, -1, target, AVSEEK_FLAG_BACKWARD);
    }
    if (seeked < 0)
        return false;
    // Frames, the held packet and the end flags all belong to the old position. The flush also
    // lets a decoder that had been drained accept packets again.
    avcodec_flush_buffers(video);
    av_packet_unref(packet);
    av_frame_unref(pending);
    av_frame_unref(due);
    heldPacket = havePending = readEnded = drained = shownAny = false;
    lastFrameTime = -1;
    position = milliseconds;
    runStart = timeGetTime();
    // The sound restarts with the picture; from within the movie it is not kept in step, so none.
    if (audio != nullptr && (milliseconds > 0 || !audio->Rewind()))
        audio.reset();
    return true;
}

// Opens the same file a second time for the sound. On failure `audio` is null again, which the
// other methods read as a silent movie.
bool OpenAudio(Movie& movie, const std::string& hostPath)
{
    if (!movie.wantAudio)
        return false;
    movie.audio = std::make_unique<MovieAudio>();
    if (!movie.audio->Open(hostPath)) {
        // Without sound the picture still plays.
        movie.audio.reset();
        return false;
    }
    return true;
}

void Movie::Close()
{
    audio.reset();
    CloseVideo();
}

template <typename Interface>
class MediaObject : public Interface {
public:
    MediaObject() { ++gLiveObjects; }
    ULONG AddRef() override { return ++mReferences; }
    // The new count is copied first because the object is gone after the delete and `mReferences`
    // can no longer be read. The counter is a plain number, so references must not be changed from
    // two threads at once.
    ULONG Release() override
    {
        const ULONG left = --mReferences;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Protected, so that code outside the class cannot delete the object and has to go through
    // Release.
    ~MediaObject() override { --gLiveObjects; }

private:
    // A new object already carries its creator's reference, so the creator must release it or pass
    // it on.
    ULONG mReferences = 1;
};

class SampleObject;

// Describes the picture and makes samples for it. It shares ownership of the Movie and holds a
// reference to the display, so both outlast the multimedia stream if the caller keeps this object
// longer.
class VideoStreamObject : public MediaObject<IDirectDrawMediaStream> {
public:
    VideoStreamObject(std::shared_ptr<Movie> movie, IDirectDraw* display) : mMovie(std::move(movie)), mDisplay(display)
    {
        mDisplay->AddRef();
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_INVALIDARG;
        *object = nullptr;
        if (iid != IID_IDirectDrawMediaStream && iid != IID_IMediaStream && iid != IID_IUnknown)
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDirectDrawMediaStream*>(this);
        return S_OK;
    }

    HRESULT GetFormat(DDSURFACEDESC* current, IDirectDrawPalette** palette, DDSURFACEDESC* desired,
                      DWORD* flags) override
    {
        if (HRESULT r = EnterCall("MediaStream::GetFormat"); FAILED(r))
            return r;
        return Format(current, palette, desired, flags);
    }

    // GetFormat without the call hook, so that CreateSample, which has already gone through the
    // hook, does not enter it twice.
    HRESULT Format(DDSURFACEDESC* current, IDirectDrawPalette** palette, DDSURFACEDESC* desired, DWORD* flags)
    {
        if (!mMovie->open)
            return MS_E_NOTINIT;
        // The caller must fill in `dwSize` beforehand; it is checked here because the whole record
        // is overwritten below.
        if (current != nullptr && current->dwSize != sizeof(DDSURFACEDESC))
            return E_INVALIDARG;
        DDPIXELFORMAT pixels;
        if (!DisplayFormat(pixels))
            return DDERR_INVALIDPIXELFORMAT;
        if (current != nullptr) {
            *current = DDSURFACEDESC{};
            current->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
            current->dwWidth = DWORD(mMovie->width);
            current->dwHeight = DWORD(mMovie->height);
            current->ddpfPixelFormat = pixels;
            // CreateSample passes this description to CreateSurface unchanged, so these flags also
            // decide where the sample's surface lives.
            current->ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        }
        if (desired != nullptr && desired->dwSize == sizeof(DDSURFACEDESC) && current != nullptr)
            *desired = *current;
        if (palette != nullptr)
            *palette = nullptr;
        if (flags != nullptr)
            *flags = 0;
        return S_OK;
    }

    HRESULT CreateSample(IDirectDrawSurface* surface, const RECT* rect, DWORD flags,
                         IDirectDrawStreamSample** sample) override;

    // The display's 16-bit format, 5/6/5 or 5/5/5; false for any other.
    bool DisplayFormat(DDPIXELFORMAT& pixels) const
    {
        DDSURFACEDESC mode;
        if (FAILED(mDisplay->GetDisplayMode(&mode)))
            return false;
        pixels = mode.ddpfPixelFormat;
        return pixels.dwRGBBitCount == 16 && pixels.dwBBitMask == 0x1F &&
               ((pixels.dwRBitMask == 0xF800 && pixels.dwGBitMask == 0x07E0) ||
                (pixels.dwRBitMask == 0x7C00 && pixels.dwGBitMask == 0x03E0));
    }

    std::shared_ptr<Movie> mMovie;
    IDirectDraw* mDisplay;

protected:
    ~VideoStreamObject() override { mDisplay->Release(); }
};

// A surface and the means to draw the current frame into it. It takes over the caller's reference
// to the surface without adding one, and adds its own to the stream, which keeps the Movie alive.
class SampleObject : public MediaObject<IDirectDrawStreamSample> {
public:
    SampleObject(VideoStreamObject* stream, IDirectDrawSurface* surface, bool format555)
        : mStream(stream), mSurface(surface), mFormat555(format555)
    {
        mStream->AddRef();
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_INVALIDARG;
        *object = nullptr;
        if (iid != IID_IDirectDrawStreamSample && iid != IID_IUnknown)
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IDirectDrawStreamSample*>(this);
        return S_OK;
    }

    // Feeds the sound, decodes up to the present and draws the newest due frame. S_OK with no new
    // frame means that the last picture still stands; MS_S_ENDOFSTREAM means there is nothing more
    // to show.
    HRESULT Update(DWORD flags, HANDLE event, void* apc, uintptr_t) override
    {
        if (HRESULT r = EnterCall("Sample::Update", {flags}); FAILED(r))
            return r;
        // Only the synchronous form is offered.
        if (event != nullptr || apc != nullptr)
            return E_NOTIMPL;
        Movie& movie = *mStream->mMovie;
        if (!movie.open)
            return MS_E_NOTINIT;
        if (movie.audio != nullptr)
            movie.audio->Feed();
        int budget = platform::kMoviePacketBudget;
        const int64_t now = movie.StreamTime();
        bool fresh = false;
        // Late frames are decoded but not drawn: at time 100 with frames at 40, 80 and 120, the
        // first two are taken, 80 is drawn and 120 stays pending. They cannot be skipped
        // undecoded, since later pictures build on them.
        for (;;) {
            if (!movie.havePending && !movie.drained && !movie.DecodeNext(budget))
                break;
            if (!movie.havePending || movie.pendingTime > now)
                break;
            TakePending(movie);
            fresh = true;
        }
        // With a manual clock, sleeping would not bring the frame any nearer, so the call returns
        // at once. With the real clock a frame due at 120 at time 100 means a sleep of 20 ms; the
        // wait is capped at one frame length, so a gap in the timestamps does not block the
        // caller.
        if (!fresh && movie.havePending && movie.running && !platform::IsManualClock()) {
            // On the real clock the call lasts until the next frame is due, and no longer.
            const int64_t wait = std::min(movie.pendingTime - now, movie.frameMs);
            if (wait > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(wait));
            // The clock is read again because the capped wait may have ended before the frame is
            // due.
            if (movie.StreamTime() >= movie.pendingTime) {
                TakePending(movie);
                fresh = true;
            }
        }
        if (fresh)
            return Draw(*movie.due);
        // The last frame keeps its full time on screen: shown at 960 with 40 ms a frame, the end
        // is reported from 1000 on.
        if (movie.havePending || (movie.shownAny && movie.drained && now < movie.shownTime + movie.frameMs))
            return S_OK;
        // Drained and past the last frame, or a damaged stream that gave nothing within the budget.
        return MS_S_ENDOFSTREAM;
    }

    // The caller gets a reference of its own and must release the surface. The rectangle is the
    // whole picture.
    HRESULT GetSurface(IDirectDrawSurface** surface, RECT* clipped) override
    {
        if (HRESULT r = EnterCall("Sample::GetSurface"); FAILED(r))
            return r;
        if (surface != nullptr) {
            mSurface->AddRef();
            *surface = mSurface;
        }
        if (clipped != nullptr)
            *clipped = RECT{0, 0, mStream->mMovie->width, mStream->mMovie->height};
        return S_OK;
    }

protected:
    ~SampleObject() override
    {
        mSurface->Release();
        mStream->Release();
    }

private:
    static void TakePending(Movie& movie)
    {
        // av_frame_move_ref overwrites its target without freeing it, so the old frame's buffers
        // must be released first. The move leaves `pending` empty for the next decode.
        av_frame_unref(movie.due);
        av_frame_move_ref(movie.due, movie.pending);
        movie.havePending = false;
        movie.shownTime = movie.pendingTime;
        movie.shownAny = true;
    }

    // Converts one frame straight into the locked surface. A frame whose layout does not fit is
    // passed over with S_OK, so the movie goes on with the old picture; only a failed lock is an
    // error.
    HRESULT Draw(const AVFrame& frame)
    {
        const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
        // Planar 8-bit YUV in three planes; anything else is left undrawn.
        if (layout == nullptr ||
            (layout->flags & (AV_PIX_FMT_FLAG_PLANAR | AV_PIX_FMT_FLAG_RGB)) != AV_PIX_FMT_FLAG_PLANAR ||
            layout->nb_components != 3 || layout->comp[0].depth != 8 || frame.data[0] == nullptr ||
            frame.data[1] == nullptr || frame.data[2] == nullptr || layout->log2_chroma_w > 2 ||
            layout->log2_chroma_h > 2)
            return S_OK;
        const int width = mStream->mMovie->width;
        const int height = mStream->mMovie->height;
        // Rounded up, because an odd width still needs a chroma sample for its last column: 353
        // pixels at half resolution need 177.
        const int chromaWidth = (width + (1 << layout->log2_chroma_w) - 1) >> layout->log2_chroma_w;
        // The converter reads this many bytes in each row, so shorter rows are refused. This also
        // rules out the negative line sizes FFmpeg uses for pictures stored bottom up.
        if (frame.linesize[0] < width || frame.linesize[1] < chromaWidth || frame.linesize[2] < chromaWidth)
            return S_OK;
        DDSURFACEDESC locked;
        if (HRESULT r = mSurface->Lock(nullptr, &locked, DDLOCK_WAIT, nullptr); FAILED(r))
            return r;
        // The converter writes two bytes a pixel without checking bounds, so the surface must hold
        // the full picture.
        if (int(locked.dwWidth) >= width && int(locked.dwHeight) >= height && locked.lPitch >= width * 2)
            platform::ConvertYuvTo16(frame.data[0], frame.linesize[0], frame.data[1], frame.linesize[1], frame.data[2],
                                     frame.linesize[2], layout->log2_chroma_w, layout->log2_chroma_h, width, height,
                                     mFormat555, static_cast<uint8_t*>(locked.lpSurface), locked.lPitch);
        mSurface->Unlock(nullptr);
        ++gFramesConverted;
        return S_OK;
    }

    VideoStreamObject* mStream;
    IDirectDrawSurface* mSurface;
    bool mFormat555;
};

HRESULT VideoStreamObject::CreateSample(IDirectDrawSurface* surface, const RECT* rect, DWORD,
                                        IDirectDrawStreamSample** sample)
{
    if (HRESULT r = EnterCall("MediaStream::CreateSample"); FAILED(r))
        return r;
    if (sample == nullptr)
        return E_INVALIDARG;
    *sample = nullptr;
    if (!mMovie->open)
        return MS_E_NOTINIT;
    // Frames go into a surface of the sample's own.
    if (surface != nullptr || rect != nullptr)
        return E_NOTIMPL;
    DDSURFACEDESC description;
    if (HRESULT r = Format(&description, nullptr, nullptr, nullptr); FAILED(r))
        return r;
    IDirectDrawSurface* made = nullptr;
    if (HRESULT r = mDisplay->CreateSurface(&description, &made, nullptr); FAILED(r))
        return r;
    // The green mask tells the two formats apart, since DisplayFormat admits only 5/6/5 and 5/5/5.
    // The choice is fixed for the life of the sample.
    const bool format555 = description.ddpfPixelFormat.dwGBitMask == 0x03E0;
    *sample = new SampleObject(this, made, format555);
    return S_OK;
}

// The object the caller steers. It owns one reference to its video stream and shares the Movie
// with it; Initialize, AddMediaStream with a video purpose and OpenFile must succeed in that order
// before SetState or Seek will work.
class MultiMediaStreamObject : public MediaObject<IAMMultiMediaStream> {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_INVALIDARG;
        *object = nullptr;
        if (iid != IID_IAMMultiMediaStream && iid != IID_IUnknown)
            return E_NOINTERFACE;
        AddRef();
        *object = static_cast<IAMMultiMediaStream*>(this);
        return S_OK;
    }

    HRESULT Initialize(STREAM_TYPE type, DWORD flags, void* graph) override
    {
        if (HRESULT r = EnterCall("MultiMediaStream::Initialize", {type, flags}); FAILED(r))
            return r;
        if (type != STREAMTYPE_READ || flags != 0 || graph != nullptr)
            return E_INVALIDARG;
        mInitialized = true;
        return S_OK;
    }

    // Audio is only noted here, as OpenFile makes the player, so it must be asked for before the
    // file is opened. Video needs an object that offers IDirectDraw and can be added once.
    HRESULT AddMediaStream(IUnknown* object, const MSPID* purpose, DWORD flags, IMediaStream** stream) override
    {
        if (HRESULT r = EnterCall("MultiMediaStream::AddMediaStream", {flags}); FAILED(r))
            return r;
        if (stream != nullptr)
            *stream = nullptr;
        if (!mInitialized)
            return MS_E_NOTINIT;
        if (purpose == nullptr)
            return E_INVALIDARG;
        if (*purpose == MSPID_PrimaryAudio) {
            // Only played through the sound device; a stream of its own is not offered.
            if (object != nullptr || (flags & AMMSF_ADDDEFAULTRENDERER) == 0)
                return E_INVALIDARG;
            mMovie->wantAudio = true;
            return S_OK;
        }
        if (*purpose != MSPID_PrimaryVideo || mVideo != nullptr || object == nullptr)
            return E_INVALIDARG;
        IDirectDraw* display = nullptr;
        if (FAILED(object->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&display))) || display == nullptr)
            return E_INVALIDARG;
        mVideo = new VideoStreamObject(mMovie, display);
        // QueryInterface gave a reference and the new video stream has taken its own, so this one
        // is dropped.
        display->Release();
        if (stream != nullptr) {
            mVideo->AddRef();
            *stream = mVideo;
        }
        return S_OK;
    }

    // Opens the picture, then the sound; only a failure of the picture fails the call. A second
    // file is refused while one is open.
    HRESULT OpenFile(const WCHAR* fileName, DWORD flags) override
    {
        if (HRESULT r = EnterCall("MultiMediaStream::OpenFile", {flags}); FAILED(r))
            return r;
        if (!mInitialized || mVideo == nullptr)
            return MS_E_NOTINIT;
        if (fileName == nullptr || mMovie->open)
            return E_INVALIDARG;
        std::string path;
        for (const WCHAR* at = fileName; *at != 0; ++at) {
            // The name is narrowed to one byte a character, so a wider character is refused
            // instead of being cut to a different name. The length limit also stops the walk over
            // a string with no terminator nearby.
            if (uint32_t(*at) > 0xFF || path.size() >= 4096)
                return E_INVALIDARG;
            path += char(uint8_t(*at));
        }
        const std::string hostPath = platform::HostPath(path.c_str());
        if (!mMovie->Open(hostPath)) {
            platform::NoteOpenFailure(path.c_str());
            // Clears what the failed Open left behind, so that OpenFile can be tried again on this
            // object. `wantAudio` is kept.
            mMovie->Close();
            return MS_E_NOSTREAM;
        }
        OpenAudio(*mMovie, hostPath);
        return S_OK;
    }

    HRESULT GetMediaStream(REFMSPID purpose, IMediaStream** stream) override
    {
        if (HRESULT r = EnterCall("MultiMediaStream::GetMediaStream"); FAILED(r))
            return r;
        if (stream == nullptr)
            return E_INVALIDARG;
        *stream = nullptr;
        if (purpose != MSPID_PrimaryVideo || mVideo == nullptr)
            return MS_E_NOSTREAM;
        mVideo->AddRef();
        *stream = mVideo;
        return S_OK;
    }

    HRESULT SetState(STREAM_STATE state) override
    {
        if (HRESULT r = EnterCall("MultiMediaStream::SetState", {state}); FAILED(r))
            return r;
        Movie& movie = *mMovie;
        if (!movie.open)
            return MS_E_NOTINIT;
        if (state == STREAMSTATE_RUN) {
            // A second run request must not touch `runStart`, or the time passed since the first
            // would be lost from the clock.
            if (!movie.running) {
                movie.runStart = timeGetTime();
                movie.running = true;
                if (movie.audio != nullptr)
                    movie.audio->Start();
            }
        } else if (state == STREAMSTATE_STOP) {
            // The time must be read before `running` is cleared, because StreamTime then returns
            // the old position without the time just played.
            movie.position = movie.StreamTime();
            movie.running = false;
            if (movie.audio != nullptr)
                movie.audio->Halt();
        } else {
            return E_INVALIDARG;
        }
        return S_OK;
    }

    HRESULT Seek(STREAM_TIME time) override
    {
        if (HRESULT r = EnterCall("MultiMediaStream::Seek"); FAILED(r))
            return r;
        if (!mMovie->open)
            return MS_E_NOTINIT;
        if (time < 0)
            return E_INVALIDARG;
        return mMovie->Rewind(MillisecondsOf(time)) ? S_OK : E_FAIL;
    }

protected:
    ~MultiMediaStreamObject() override
    {
        if (mVideo != nullptr)
            mVideo->Release();
    }

private:
    std::shared_ptr<Movie> mMovie = std::make_shared<Movie>();
    VideoStreamObject* mVideo = nullptr;
    bool mInitialized = false;
};

} // namespace

// The first call on a thread returns S_OK and later ones S_FALSE; both succeed, and each needs its
// own CoUninitialize.
HRESULT CoInitialize(void*)
{
    return tComStarts++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (tComStarts > 0)
        --tComStarts;
}

HRESULT CoCreateInstance(REFCLSID classId, IUnknown* outer, DWORD context, REFIID iid, void** object)
{
    if (HRESULT r = EnterCall("COM::CoCreateInstance", {context}); FAILED(r))
        return r;
    if (object == nullptr)
        return E_INVALIDARG;
    *object = nullptr;
    if (tComStarts == 0)
        return CO_E_NOTINITIALIZED;
    if (classId != CLSID_AMMultiMediaStream || outer != nullptr || (context & CLSCTX_INPROC_SERVER) == 0)
        return REGDB_E_CLASSNOTREG;
    // The library's own messages would go to standard error; ours go to the debug log.
    av_log_set_level(AV_LOG_QUIET);
    auto* stream = new MultiMediaStreamObject;
    const HRESULT result = stream->QueryInterface(iid, object);
    // The object was born with one reference and a successful QueryInterface added the caller's.
    // Dropping the first leaves the caller as sole owner, or deletes the object if the interface
    // was refused.
    stream->Release();
    return result;
}

// Maps each byte to the character of the same value, whatever code page is asked for. A length of
// -1 includes the terminator, so "abc" counts 4. An output length of 0 only asks for the size
// needed; a buffer too small gives 0 and nothing is written.
int MultiByteToWideChar(UINT, DWORD, const char* text, int length, WCHAR* out, int outLength)
{
    if (text == nullptr || length < -1 || outLength < 0 || (outLength > 0 && out == nullptr))
        return 0;
    const size_t count = length == -1 ? std::char_traits<char>::length(text) + 1 : size_t(length);
    if (outLength == 0)
        return count > size_t(INT32_MAX) ? 0 : int(count);
    if (count > size_t(outLength))
        return 0;
    for (size_t i = 0; i < count; ++i)
        out[i] = WCHAR(uint8_t(text[i]));
    return int(count);
}

namespace platform {

int LiveMediaObjects()
{
    return gLiveObjects.load();
}

int MovieFramesConverted()
{
    return gFramesConverted.load();
}

// Converts planar YUV of video range to RGB in integers scaled by 256. Luma 16 with neutral chroma
// 128 gives 0, black; luma 235 gives (298 * 219 + 128) >> 8 = 255, which packs to 0xFFFF in 5/6/5
// and 0x7FFF in 5/5/5. The caller checks that all planes and the target are large enough.
void ConvertYuvTo16(const uint8_t* y, int yPitch, const uint8_t* u, int uPitch, const uint8_t* v, int vPitch,
                    int chromaShiftX, int chromaShiftY, int width, int height, bool format555, uint8_t* out,
                    int outPitch)
{
    for (int row = 0; row < height; ++row) {
        const uint8_t* yRow = y + std::ptrdiff_t(row) * yPitch;
        // With a shift of 1, rows 0 and 1 both read chroma row 0, and columns share samples in the
        // same way.
        const uint8_t* uRow = u + std::ptrdiff_t(row >> chromaShiftY) * uPitch;
        const uint8_t* vRow = v + std::ptrdiff_t(row >> chromaShiftY) * vPitch;
        uint8_t* target = out + std::ptrdiff_t(row) * outPitch;
        for (int x = 0; x < width; ++x) {
            const int c = 298 * (int(yRow[x]) - 16);
            const int d = int(uRow[x >> chromaShiftX]) - 128;
            const int e = int(vRow[x >> chromaShiftX]) - 128;
            // Adding 128 rounds to nearest before the shift. Strong colours can land outside 0 to
            // 255, and without the clamp they would spill into the neighbouring colour's bits.
            const int r = std::clamp((c + 409 * e + 128) >> 8, 0, 255);
            const int g = std::clamp((c - 100 * d - 208 * e + 128) >> 8, 0, 255);
            const int b = std::clamp((c + 516 * d + 128) >> 8, 0, 255);
            const uint16_t pixel = format555 ? uint16_t(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))
                                             : uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            // Little-endian, as the surfaces hold their pixels.
            target[2 * x] = uint8_t(pixel & 0xFF);
            target[2 * x + 1] = uint8_t(pixel >> 8);
        }
    }
}

} // namespace platform
