#pragma once
#include "platform/system/Clipboard.h"

namespace platform::host {

// The desktop clipboard through GDK. Reads finish in GDK's own callback and are handed to
// the frame loop, so no frame ever waits for another program.
class GtkClipboard : public Clipboard {
public:
    GtkClipboard();
    ~GtkClipboard() override;
    void readText(TextCallback done) override;
    void writeText(const String& text) override;
    void clear() override;

    struct Impl;

private:
    Impl* impl_;
};

}  // namespace platform::host
