#include "archivers/deflate_probe.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace vantrel::archivers {

namespace {

constexpr std::uint64_t kSample = 32 << 10;
constexpr std::uint64_t kMostSamples = 8;
// One sample for each this many bytes, up to the most.
constexpr std::uint64_t kBytesPerSample = 1 << 20;
// Files below this deflate in less time than the samples would take.
constexpr std::uint64_t kLeastProbed = 256 << 10;
// The samples must deflate to at most this share of their size (in
// thousandths); above it, deflating at any level gains next to nothing.
constexpr std::uint64_t kMostKept = 980;

bool readWhole(int fd, unsigned char* data, std::uint64_t size, std::uint64_t at)
{
    std::uint64_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, data + done, size - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::uint64_t>(got);
    }
    return true;
}

} // namespace

bool worthDeflating(int fd, std::uint64_t size)
{
    if (size < kLeastProbed)
        return true;
    const std::uint64_t samples = std::clamp<std::uint64_t>(size / kBytesPerSample, 1, kMostSamples);
    std::vector<unsigned char> in(kSample);
    std::vector<unsigned char> out(compressBound(kSample));
    z_stream stream {};
    // The fastest level: what it cannot shrink, the slower ones hardly do.
    if (deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return true;
    std::uint64_t read = 0;
    std::uint64_t packed = 0;
    for (std::uint64_t k = 0; k < samples; ++k) {
        const std::uint64_t at = samples == 1 ? 0 : (size - kSample) / (samples - 1) * k;
        if (!readWhole(fd, in.data(), kSample, at))
            break;
        deflateReset(&stream);
        stream.next_in = in.data();
        stream.avail_in = static_cast<uInt>(kSample);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
            break;
        read += kSample;
        packed += stream.total_out;
    }
    deflateEnd(&stream);
    return read < samples * kSample || packed * 1000 <= read * kMostKept;
}

} // namespace vantrel::archivers
