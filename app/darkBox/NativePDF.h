#pragma once
// Opening a local PDF file in an installed PDF app on Android, through another vendor's
// extension (platform::PdfAppExtension) looked up once by class name. Without an installed
// reader the store page of one is opened instead: first in the store app, then on the store's
// web host.
#include <filesystem>

#include "platform/core/String.h"

namespace darkBox {

class NativePDF {
  public:
    static inline platform::String extensionClass = u"com.pdfopener.extensions.PDFOpener";
    // The PDF reader app suggested when the device has none.
    static inline platform::String readerStoreId = u"com.adobe.reader";
    static inline platform::String storeWebHost = u"play.google.com";

    // -1 not looked up yet, 1 present, 0 absent.
    static inline int PDFReaderSupports = -1;

    static bool isSupports();
    static void setUp();
    // Throws "PDF reader is not supporting" without the extension.
    static void openPDFReader(const std::filesystem::path& file);

    static void resetForTests();
};

}  // namespace darkBox
