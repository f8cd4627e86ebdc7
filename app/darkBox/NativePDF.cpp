/*
 * Looks up the PDF extension on first need and keeps both the object and the outcome in static
 * state, so later calls to setUp return at once. openPDFReader goes through that lookup itself and
 * needs no earlier call.
 */
#include "app/darkBox/NativePDF.h"

#include <memory>

#include "platform/core/Error.h"
#include "platform/core/Trace.h"
#include "platform/storage/Files.h"
#include "platform/system/PdfAppExtension.h"
#include "platform/system/UrlOpener.h"

namespace darkBox {

namespace {
std::shared_ptr<platform::PdfAppExtension>& instance() {
    // The holder is allocated once and not freed, so no destructor runs for it at program end.
    static auto* e = new std::shared_ptr<platform::PdfAppExtension>();
    return *e;
}
}  // namespace

bool NativePDF::isSupports() {
    setUp();
    return PDFReaderSupports == 1;
}

void NativePDF::setUp() {
    if (PDFReaderSupports != -1) return;
    // A lookup that throws counts as absent, just like one that returns null.
    try {
        instance() = platform::PdfAppExtension::create(extensionClass);
    } catch (...) {
        instance().reset();
    }
    PDFReaderSupports = instance() ? 1 : 0;
}

void NativePDF::openPDFReader(const std::filesystem::path& file) {
    if (!isSupports()) throw platform::TextError(u"PDF reader is not supporting");
    if (instance()->openWithInstalledApp(platform::files::toString(file))) {
        platform::trace("PDF is loaded");
        return;
    }
    platform::trace("Use has no PDF reader");
    platform::UrlOpener::open(u"market://details?id=" + readerStoreId);
    platform::UrlOpener::open(u"https://" + storeWebHost + u"/store/apps/details?id=" + readerStoreId);
}

void NativePDF::resetForTests() {
    instance().reset();
    PDFReaderSupports = -1;
}

}  // namespace darkBox
