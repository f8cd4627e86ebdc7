/*
 * Holds the one host layer that views report to, as an unowned pointer.
 */
#include "platform/system/NativeView.h"

namespace platform {

namespace {
NativeView::Layer* gLayer = nullptr;
}

NativeView::Layer* NativeView::host() { return gLayer; }
void NativeView::setHost(Layer* layer) { gLayer = layer; }

}  // namespace platform
