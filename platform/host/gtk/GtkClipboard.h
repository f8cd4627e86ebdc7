#pragma once
#include "platform/system/Clipboard.h"

namespace platform::host {

// The desktop clipboard through GDK. Reads finish in GDK's own callback and are handed to
// the frame loop, so no frame ever waits for another program; between changes they are
// answered from our copy of the text.
class GtkClipboard : public CopyingClipboard {
public:
    GtkClipboard();
    ~GtkClipboard() override;
    void writeText(const String& text) override;
    void clear() override;

    struct Impl;

protected:
    void fetchText(FetchCallback done) override;

private:
    friend struct Impl;
    Impl* impl_;
};

}  // namespace platform::host
