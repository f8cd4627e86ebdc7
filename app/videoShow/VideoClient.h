#pragma once
// The receiver of a video stream's notices: each kind is logged under its name and handed to
// the matching callback when one is set.
#include <functional>

#include "platform/core/Value.h"
#include "platform/media/VideoStream.h"

namespace videoShow {

class VideoClient : public platform::VideoStreamClient {
  public:
    using Callback = std::function<void(const platform::Value&)>;
    Callback OnCuePoint, OnImageData, OnMetaData, OnPlayStatus, OnSeekPoint, OnTextData, OnXMPData;

    void onCuePoint(const platform::Value& info) override { answer("onCuePoint", OnCuePoint, info); }
    void onImageData(const platform::Value& info) override { answer("onImageData", OnImageData, info); }
    void onMetaData(const platform::Value& info) override { answer("onMetaData", OnMetaData, info); }
    void onPlayStatus(const platform::Value& info) override { answer("onPlayStatus", OnPlayStatus, info); }
    void onSeekPoint(const platform::Value& info) override { answer("onSeekPoint", OnSeekPoint, info); }
    void onTextData(const platform::Value& info) override { answer("onTextData", OnTextData, info); }
    void onXMPData(const platform::Value& info) override { answer("onXMPData", OnXMPData, info); }

  private:
    static void answer(const char* kind, const Callback& callback, const platform::Value& info);
};

}  // namespace videoShow
