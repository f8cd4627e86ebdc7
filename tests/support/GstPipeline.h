#pragma once
// Runs a GStreamer pipeline written as for gst-launch-1.0 to its end, as the media tests and
// benchmarks do to make their clips or to time a decoder.
#include <gst/gst.h>

#include <string>

namespace testrun {

// True when the pipeline reached its end of stream within `timeoutSeconds`.
inline bool runPipeline(const std::string& description, int timeoutSeconds) {
    GError* err = nullptr;
    GstElement* pipe = gst_parse_launch(description.c_str(), &err);
    if (err) g_error_free(err);
    if (!pipe) return false;
    gst_element_set_state(pipe, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipe);
    GstMessage* msg = gst_bus_timed_pop_filtered(bus, GstClockTime(timeoutSeconds) * GST_SECOND,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg) gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(pipe, GST_STATE_NULL);
    gst_object_unref(pipe);
    return ended;
}

}  // namespace testrun
