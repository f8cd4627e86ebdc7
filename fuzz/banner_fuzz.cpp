// The banner's GIF playback: untrusted bytes as the banner's reply, decoded and played for a
// while on a stage and drawn. No crash, no more frames than the cap, and the frame shown is
// always one of them.
#include <cstddef>
#include <cstdint>

#include "platform/core/Trace.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/media/RemoteImageView.h"
#include "platform/net/FakeHttpTransport.h"
#include "platform/system/Clock.h"

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (setTraceQuiet(true), Clock::useVirtual(true), true);
    (void)quiet;
    static auto net = FakeHttpTransport::install();
    static HeadlessHost host(120, 60);
    net->requests.clear();  // the fake keeps every request; a long run must not
    FakeHttpReply reply;
    reply.body = Bytes(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    net->respond(u"http://banner.test/b.gif", reply);

    auto view = RemoteImageView::create(100, 40);
    view->limits = {1 << 16, 1 << 20, 200};
    host.stage().addChild(view);
    view->setSource(u"http://banner.test/b.gif");
    host.step();
    if (view->frameCount() > 200) __builtin_trap();
    for (int i = 0; i < 4; ++i) {
        // Long enough for a frame change at any delay a GIF can state (655.35 s at most).
        Clock::advance(i == 0 ? 50 : 700'000);
        host.step(2);
        if (view->loaded() && (view->currentFrame() < 0 || view->currentFrame() >= view->frameCount()))
            __builtin_trap();
    }
    host.render();
    host.stage().removeChild(view.get());
    return 0;
}
