#pragma once
// The desktop's video streams: GStreamer's playbin decoding into BGRx frames that the frame
// loop hands to the attached Video. No GStreamer header is seen from here.
//
//   media::useGstreamerVideo();   // from now on VideoStream::create() gives these
//
// Positions are the media's own stream time (what an MP4 edit list shifts is taken back), so a
// seek to 2 s reads 2 s. Sound goes to the system output, or to a clocked null output in tests
// (SoundMixer::nullOutput), so time passes the same with nothing heard. The decoder is software:
// useHardwareDecoder is a wish that the desktop cannot grant.
#include <memory>

#include "platform/media/VideoStream.h"

namespace platform::media {

// False (after a trace line) when GStreamer cannot start; the factory stays as it was.
bool useGstreamerVideo();
std::shared_ptr<VideoStream> makeGstreamerVideoStream();

// Benchmarks: frames are not paced by the clock; each one decoded is handed over, one a frame,
// and decoding waits until it has been taken. Streams made while it is on keep it.
void setVideoUnpaced(bool on);

}  // namespace platform::media
