/*
 * Shows a PDF in a native view that is kept lined up with a display object on the stage. setUp
 * runs once, reports entries missing from the app descriptor and looks for the extension; openPDF
 * then creates the view and an ENTER_FRAME listener that calls update. On each frame update asks
 * area() for the object's place in screen pixels, moves the view when that place changed, and
 * shows or hides it. dispose ends both the listener and the view, and openPDF calls it first, so a
 * reader has at most one view open.
 */
#include "app/nativeClasses/pdfReader/NexaroPDFReader.h"

#include <cmath>

#include "app/DevicePrefrence.h"
#include "app/Obj.h"
#include "app/com/dravixapp/StringFunctions.h"
#include "app/permissionControlManifestDiscriptor/PermissionControl.h"
#include "app/stageManager/StageManager.h"
#include "platform/core/Error.h"
#include "platform/core/Number.h"
#include "platform/core/Trace.h"
#include "platform/display/Stage.h"
#include "platform/system/NativeExtensions.h"

namespace nativeClasses::pdfReader {

using com::dravixapp::StringFunctions;
using permissionControlManifestDiscriptor::PermissionControl;
using platform::Event;
using platform::Rect;
using platform::String;
using stageManager::StageManager;

namespace {

// Marks lines that are printed as context around a missing entry. It is no part of the descriptor
// text, so it has to be stripped before a search.
const char16_t kMark = u'\u2022';

struct ClassState {
    // Null until setUp has found both extension classes; openPDF goes by this pointer alone.
    std::shared_ptr<platform::PdfViewExtension> service;
    // What the mapping was worked out for; a new screen or window size works it out again.
    double forW = -1, forH = -1;
};
ClassState& classState() {
    static auto* s = new ClassState();
    return *s;
}

// Halves go up for negative values too: -2.5 becomes -2, where std::round would give -3, so places
// on both sides of zero are rounded in the same direction.
double roundHalfUp(double v) {
    return std::floor(v + 0.5);
}

String marked(const String& line) {
    return String(1, kMark) + line;
}

String stripMark(const String& line) {
    String out;
    for (char16_t c : line)
        if (c != kMark) out += c;
    return out;
}

// The lines of one group that the developer has to see: the missing ones and, as context,
// the marked ones. Empty when nothing is missing.
String checkGroup(const std::vector<String>& lines, const String& cleanedDescriptor) {
    bool incomplete = false;
    String list;
    for (const String& line : lines) {
        const String plain = stripMark(line);
        // The descriptor has been through the same clearing, so differences in spaces and tabs do
        // not count. Each line is searched on its own; order and nesting in the descriptor are not
        // checked. If only the INTERNET line is missing, the list holds it and the marked lines,
        // but not the activity line that was found.
        if (cleanedDescriptor.find(StringFunctions::clearSpacesAndTabsAndArrows(plain)) == String::npos) {
            platform::trace(u"I couldnt find : " + line);
            incomplete = true;
            list += plain + u"\n";
        } else if (line.find(kMark) != String::npos) {
            list += plain + u"\n";
        }
    }
    return incomplete ? list : String();
}

String yesNo(bool v) {
    return v ? u"true" : u"false";
}

}  // namespace

std::vector<String> NexaroPDFReader::androidLines() {
    // The authority depends on the application id: for com.my.app it is "air.com.my.app" followed
    // by the suffix.
    const String authority = u"air." + DevicePrefrence::appID() + fileProviderSuffix;
    return {
        marked(u"<manifest android:installLocation=\"auto\">"),
        u"\t<uses-permission android:name=\"android.permission.INTERNET\"/>",
        marked(u"\t<application>"),
        u"\t\t<activity android:name=\"" + activityClass +
            u"\" android:theme=\"@android:style/Theme.Translucent.NoTitleBar\">",
        marked(
            u"\t\t<provider android:name=\"android.support.v4.content.FileProvider\" android:authorities=\"" +
            authority + u"\" android:grantUriPermissions=\"true\" android:exported=\"false\">"),
        u"\t\t\t<meta-data android:name=\"android.support.FILE_PROVIDER_PATHS\" android:resource=\"" +
            providerPathsResource + u"\"/>",
        marked(u"\t\t</provider>"),
        marked(u"\t</application>"),
        marked(u"</manifest>"),
    };
}

std::vector<String> NexaroPDFReader::iosLines() {
    return {
        marked(u"<key>UIDeviceFamily</key>"),
        marked(u"<array>"),
        marked(u"\t<string>1</string>"),
        marked(u"\t<string>2</string>"),
        marked(u"</array>"),
        u"<key>NSAppTransportSecurity</key>",
        marked(u"<dict>"),
        u"\t<key>NSAllowsArbitraryLoads</key><true/>",
        marked(u"</dict>"),
    };
}

void NexaroPDFReader::setUp() {
    if (satUp) return;
    platform::runGuarded("NexaroPDFReader descriptor checks", [] {
        // Collected before the manifest checks because both cautions below append the resulting
        // note.
        String lines;
        for (const String& id : {pdfExtensionId, coreExtensionId, androidSupportExtensionId}) {
            const String line = PermissionControl::checkTheNativeLibrary(id);
            if (!line.empty()) lines += line + u"\n";
        }
        String note;
        if (!lines.empty()) {
            note = u"\n\n\n******* You should add below extentions to your project for PDF to work\n\n\n" +
                   lines + u"\n\n\n*********************";
            platform::trace(note);
        }
        const String descriptor =
            StringFunctions::clearSpacesAndTabsAndArrows(DevicePrefrence::appDescriptor().textForm);
        const String android = checkGroup(androidLines(), descriptor);
        if (!android.empty())
            PermissionControl::Caution(
                u"You have to add below permissions to the prject manifest on "
                u"<android><manifestAdditions><![CDATA[... <:\n\n\n" +
                android + note);
        // The cleartext allowance stays a suggestion in the log; loads are still verified.
        const String ios = checkGroup(iosLines(), descriptor);
        if (!ios.empty())
            PermissionControl::Caution(
                u"You have to add below permissions to the prject manifest "
                u"<iPhone><InfoAdditions><![CDATA[... "
                u":\n\n\n" +
                ios + note);
    });

    // Set whatever the checks above reported, so they run once per process and not for every
    // reader.
    satUp = true;
    auto& s = classState();
    s.service.reset();
    isSupport = false;
    platform::runGuarded("NexaroPDFReader support test", [&] {
        auto found = platform::PdfViewExtension::find(serviceClass);
        // Both classes are needed. If one is missing, service stays null and isSupport false, and
        // openPDF will only log.
        if (!found || !platform::NativeExtensions::has(builderClass)) {
            platform::trace("NexaroPDFReader : the PDF extension is not in this build");
            return;
        }
        s.service = found;
        isSupport = found->isSupported();
    });
    platform::trace(u"NexaroPDFReader.isSupport : " + yesNo(isSupport));
}

// The white sheet also gives the object its size: area() measures these bounds, so a reader made
// with zero width or height never shows its view.
NexaroPDFReader::NexaroPDFReader(double W, double H) {
    graphics().beginFill(0xFFFFFF, 1);
    graphics().drawRect(0, 0, W, H);
    graphics().endFill();
}

NexaroPDFReader::~NexaroPDFReader() {
    // An exception leaving a destructor would end the program, hence the guard. After dispose()
    // view_ is empty and nothing is left to do here.
    if (view_) platform::runGuarded("NexaroPDFReader dispose", [&] { view_->dispose(); });
}

void NexaroPDFReader::openPDF(const String& path) {
    // Closes the previous document and hides the reader, which is why setVisible(true) has to
    // follow it. Without a service the empty white sheet stays visible.
    dispose();
    setVisible(true);
    auto service = classState().service;
    if (!service) {
        platform::trace("NexaroPDFReader : no PDF extension to open the file in");
        return;
    }
    platform::PdfViewOptions options;
    options.path = path;
    options.showDoneButton = false;
    options.showTitle = false;
    options.fitMode = 1;
    options.scrollDirection = 1;
    options.showSearch = true;
    options.showExport = true;
    if (!platform::runGuarded("NexaroPDFReader open", [&] { view_ = service->createView(options); }))
        view_.reset();
    // Forgotten so that the new view receives its viewport even when the reader has not moved
    // since the last document.
    lastArea.reset();
    frameHandle_ = addEventListener(Event::ENTER_FRAME, [this](Event&) { update(); });
    // Places the view at once instead of waiting for the next frame. If the view could not be
    // created, this and the frame calls return immediately.
    update();
}

void NexaroPDFReader::dispose() {
    setVisible(false);
    removeEventListener(frameHandle_);
    frameHandle_ = {};
    isShowing = false;
    if (view_) {
        // view_ is emptied before the native call, so a failure or a call back into this object
        // during dispose no longer finds the old view.
        auto view = std::move(view_);
        view_.reset();
        try {
            view->dispose();
        } catch (...) {
            platform::trace("NexaroPDFReader.dispose : " + platform::describeCurrentException());
        }
    }
}

std::optional<Rect> NexaroPDFReader::area() {
    platform::Stage* s = stage();
    if (!s) return std::nullopt;
    const double stageW = s->stageWidth(), stageH = s->stageHeight();
    const Rect fitted = StageManager::stageRect();
    double fullW = s->fullScreenWidth, fullH = s->fullScreenHeight;
    // A fitted rectangle with a width takes precedence over the full-screen size; its sides are
    // turned into screen pixels by the stage's scale factor.
    if (fitted.width != 0) {
        fullW = fitted.width * StageManager::stageScaleFactor();
        fullH = fitted.height * StageManager::stageScaleFactor();
    }
    auto& cs = classState();
    // Worked out once, and again only when the screen or the window takes another size.
    if (scl == 0 || fullW != cs.forW || fullH != cs.forH) {
        cs.forW = fullW;
        cs.forH = fullH;
        deltaX = deltaY = 0;
        const double sx = fullW / stageW, sy = fullH / stageH;
        // The smaller ratio fits the whole stage on the screen, and the other direction keeps a
        // leftover. A 400 x 600 stage on an 800 x 1400 screen has ratios 2 and 2.33, so scl is 2
        // and deltaY is 1400 - 1200 = 200.
        if (sx <= sy) {
            scl = sx;
            deltaY = fullH - stageH * scl;
        } else {
            scl = sy;
            deltaX = fullW - stageW * scl;
        }
        // A stage without any size yet gives an infinite or undefined ratio. With 0 the area comes
        // out empty, and the test above works the mapping out again at the next call.
        if (!std::isfinite(scl)) scl = 0;
        platform::trace(u"NexaroPDFReader scl : " + platform::number::toString(scl) + u" deltaX : " +
                        platform::number::toString(deltaX) + u" deltaY : " +
                        platform::number::toString(deltaY));
    }
    const Rect b = getBounds(s);
    // Half of the leftover lies on each side of the centred stage. With the numbers above, a top
    // edge at 50 lands on 50 * 2 + 100 = 200.
    double X = b.x * scl + deltaX / 2;
    double Y = b.y * scl + deltaY / 2;
    if (DevicePrefrence::isPortrait()) Y += StageManager::iPhoneXExtra();
    double W = b.width * scl, H = b.height * scl;
    X = roundHalfUp(X);
    Y = roundHalfUp(Y);
    W = roundHalfUp(W);
    H = roundHalfUp(H);
    if (X < 0) {
        // A part beyond the left or top edge is cut off: X = -30 with W = 100 becomes X = 0 with W
        // = 70. If nothing would remain there is no area. An overhang on the right or bottom is
        // left as it is.
        if (-X >= W) return std::nullopt;
        W += X;
        X = 0;
    }
    if (Y < 0) {
        if (-Y >= H) return std::nullopt;
        H += Y;
        Y = 0;
    }
    // Written as !(W > 0) so that a NaN size is refused too; W <= 0 would let it pass.
    if (!(W > 0) || !(H > 0) || X >= fullW || Y >= fullH) return std::nullopt;
    return Rect{X, Y, W, H};
}

void NexaroPDFReader::update() {
    if (!view_) return;
    platform::runGuarded("NexaroPDFReader update", [&] {
        auto place = area();
        if (!place) {
            // Nothing of the place is on the screen: the view must not linger where it was.
            if (isShowing) {
                isShowing = false;
                view_->hide();
            }
            return;
        }
        // The viewport is sent only when it changed, not on every frame, and before show() below,
        // so the view does not appear at its old place first.
        if (!lastArea || *lastArea != *place) view_->setViewport(*place);
        lastArea = *place;
        if (Obj::isAreaAccesibleByMouse(this)) {
            // show() and hide() are called only when the state changes. The flag is set before the
            // call, so a call that fails is not repeated on every frame.
            if (!isShowing) {
                isShowing = true;
                view_->show();
            }
        } else if (isShowing) {
            isShowing = false;
            view_->hide();
        }
    });
}

void NexaroPDFReader::resetForTests() {
    // Clears the service and the screen size the mapping was made for; with scl at 0 the next
    // area() works it out afresh, and satUp lets setUp run again.
    classState() = ClassState{};
    satUp = false;
    isSupport = false;
    scl = deltaX = deltaY = 0;
}

}  // namespace nativeClasses::pdfReader
