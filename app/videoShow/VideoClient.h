#pragma once
// The receiver of a video stream's notices: each kind is logged under its name and handed to
// the matching callback when one is set.
#include <functional>

#include "platform/core/Value.h"

namespace videoShow {

class VideoClient {
  public:
    using Callback = std::function<void(const platform::Value&)>;
    Callback OnCuePoint, OnImageData, OnMetaData, OnPlayStatus, OnSeekPoint, OnTextData, OnXMPData;

    void onCuePoint(const platform::Value& info) { answer("onCuePoint", OnCuePoint, info); }
    void onImageData(const platform::Value& info) { answer("onImageData", OnImageData, info); }
    void onMetaData(const platform::Value& info) { answer("onMetaData", OnMetaData, info); }
    void onPlayStatus(const platform::Value& info) { answer("onPlayStatus", OnPlayStatus, info); }
    void onSeekPoint(const platform::Value& info) { answer("onSeekPoint", OnSeekPoint, info); }
    void onTextData(const platform::Value& info) { answer("onTextData", OnTextData, info); }
    void onXMPData(const platform::Value& info) { answer("onXMPData", OnXMPData, info); }

  private:
    static void answer(const char* kind, const Callback& callback, const platform::Value& info);
};

}  // namespace videoShow
