#include "sync/compression.h"

#include <zstd.h>

#include <algorithm>
#include <memory>

#include "sync/error.h"

namespace sync_page {

namespace {

struct CCtxFree {
    void operator()(ZSTD_CCtx* c) const { ZSTD_freeCCtx(c); }
};
struct DCtxFree {
    void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

constexpr const char* kNotAnImage = "ответ сервера не является сжатой копией данных";

}  // namespace

std::string compress_image(std::string_view image) {
    std::unique_ptr<ZSTD_CCtx, CCtxFree> cctx(ZSTD_createCCtx());
    if (!cctx) throw SyncError("не хватает памяти для сжатия");
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, 3);
    // The checksum lets a damaged copy fail at decompression rather than later.
    ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1);
    // Not a zero-filled string: the bound is as large as the image, and filling it costs a
    // memory page touched for every page of the image; only the written part is ever touched.
    std::size_t bound = ZSTD_compressBound(image.size());
    std::unique_ptr<char[]> buffer(new char[bound]);
    std::size_t n = ZSTD_compress2(cctx.get(), buffer.get(), bound, image.data(), image.size());
    if (ZSTD_isError(n)) throw SyncError(std::string("ошибка сжатия: ") + ZSTD_getErrorName(n));
    return std::string(buffer.get(), n);
}

std::string decompress_image(std::string_view frame, std::size_t limit) {
    if (frame.empty()) throw SyncError("сервер прислал пустой ответ");
    std::unique_ptr<ZSTD_DCtx, DCtxFree> dctx(ZSTD_createDCtx());
    if (!dctx) throw SyncError("не хватает памяти для распаковки");

    constexpr std::size_t kChunk = 1 << 20;
    std::string out;
    unsigned long long declared = ZSTD_getFrameContentSize(frame.data(), frame.size());
    if (declared == ZSTD_CONTENTSIZE_ERROR) throw SyncError(kNotAnImage);
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN) {
        if (declared > limit) throw SyncError("копия данных слишком велика");
        // With the room of the last call, so the buffer never has to move.
        out.reserve(static_cast<std::size_t>(declared) + kChunk + 1);
    }

    ZSTD_inBuffer in{frame.data(), frame.size(), 0};
    std::size_t hint = 0;
    for (;;) {
        // One byte of room beyond the limit tells "exactly the limit" from "too big".
        std::size_t used = out.size();
        std::size_t room = std::min(kChunk, limit - used + 1);
        out.resize(used + room);
        ZSTD_outBuffer dst{out.data() + used, room, 0};
        std::size_t read_before = in.pos;
        hint = ZSTD_decompressStream(dctx.get(), &dst, &in);
        out.resize(used + dst.pos);
        if (ZSTD_isError(hint)) throw SyncError(kNotAnImage);
        if (out.size() > limit) throw SyncError("копия данных слишком велика");
        if (in.pos == in.size && hint == 0) break;
        // The decoder may stop at a block boundary with room left, so only a call that moves
        // nothing means the input is used up.
        if (in.pos == read_before && dst.pos == 0) break;
    }
    // A non-zero hint at the end means the last frame stopped in the middle.
    if (hint != 0) throw SyncError("копия данных пришла не полностью");
    return out;
}

}  // namespace sync_page
