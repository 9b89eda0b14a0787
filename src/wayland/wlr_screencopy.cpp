/*
 * Lists the compositor's outputs over a screen-copy connection of its own, either describing each
 * one (name, place in the layout, device size, scale) or also copying it into shared memory and
 * converting it to an RGB32 picture. Both entry points share readOutputs and differ only in
 * whether they copy; one failed copy voids the whole list.
 */
#include "wayland/wlr_screencopy.h"

#include "wayland/screencopy_client.h"

#include <wlr-screencopy-unstable-v1-client-protocol.h>

namespace pixvane {

namespace {

// One output copied whole, the pointer left out.
std::optional<QImage> copyOutput(ScreencopyClient& client, wl_output* output) {
    ScreencopyFrame frame;
    // The false asks for the copy without the pointer; the frame's events then describe the buffer
    // the compositor wants.
    zwlr_screencopy_frame_v1* copy = ScreencopyFrame::start(client.manager(), output, false, frame);
    std::optional<QImage> picture;
    ShmBuffer buffer;
    // The copy goes ahead only when the frame was described without failure, was offered, and a
    // shared-memory buffer could be fitted to its format, size and stride.
    if (client.dispatchUntil([&frame] { return frame.described || frame.failed; }) && !frame.failed &&
        frame.offered && buffer.fit(client.shm(), frame.format, frame.width, frame.height, frame.stride)) {
        zwlr_screencopy_frame_v1_copy(copy, buffer.buffer());
        // The buffer is the compositor's until the frame is ready or failed; a broken dispatch or
        // a failure leaves the picture empty.
        if (client.dispatchUntil([&frame] { return frame.ready || frame.failed; }) && frame.ready) {
            QImage copied(static_cast<int>(frame.width), static_cast<int>(frame.height),
                          QImage::Format_RGB32);
            if (convertRows(frame, buffer.bytes(), 0, copied.height(), copied, 0, 0)) {
                picture = std::move(copied);
            }
        }
    }
    // Destroyed on every path, whether or not a picture came out.
    zwlr_screencopy_frame_v1_destroy(copy);
    return picture;
}

std::optional<std::vector<OutputPicture>> readOutputs(const char* display, bool copy) {
    // Connecting anew on each call makes the description reflect the outputs as they are now.
    ScreencopyClient client(display);
    if (!client.usable()) {
        return std::nullopt;
    }
    std::vector<OutputPicture> pictures;
    for (const std::unique_ptr<ScreencopyOutput>& output : client.outputs()) {
        OutputPicture described{output->name, output->logical, output->pixels, output->scale, {}};
        if (copy) {
            std::optional<QImage> picture = copyOutput(client, output->output);
            if (!picture) {
                // A single output that fails to copy drops the whole result rather than returning
                // a partial desktop.
                return std::nullopt;
            }
            // A rotated output's copy is as the panel scans it out.
            described.pixels = picture->size();
            described.picture = std::move(*picture);
        }
        pictures.push_back(std::move(described));
    }
    return pictures;
}

}  // namespace

std::optional<std::vector<OutputPicture>> captureOutputsWithScreencopy(const char* display) {
    return readOutputs(display, true);
}

std::optional<std::vector<OutputPicture>> describeScreencopyOutputs(const char* display) {
    return readOutputs(display, false);
}

}  // namespace pixvane
