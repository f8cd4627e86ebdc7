/*
 * Searches the application's descriptor for settings that certain features need and tells the
 * developer what to add. The texts are stripped of layout by StringFunctions before most
 * comparisons, so indentation does not decide the result. The control methods report through
 * Caution and let the app go on, checkTheNativeLibrary returns the absent element to its caller,
 * and VideoTagForStageWebView throws.
 */
#include "app/permissionControlManifestDiscriptor/PermissionControl.h"

#include "app/DevicePrefrence.h"
#include "app/com/dravixapp/StringFunctions.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"

using com::dravixapp::StringFunctions;
using platform::String;
using platform::StringView;

namespace permissionControlManifestDiscriptor {

namespace {

// Precedes marked lines in the trace only; the list shown in the note leaves it out.
const char16_t kMark = u'\u2022';

bool contains(StringView text, StringView part) {
    return text.find(part) != StringView::npos;
}

// The descriptor as the XML layer writes it (comments left out, values trimmed).
const String& textForm() {
    return DevicePrefrence::appDescriptor().textForm;
}
String compactForm() {
    return StringFunctions::clearSpacesAndTabs(textForm());
}
// Text searched for in this form must go through the same helper, or the two sides would differ in
// what was stripped.
String bareForm() {
    return StringFunctions::clearSpacesAndTabsAndArrows(textForm());
}

// Walks a template over the bare descriptor; the list shows the missing lines among the
// always-listed ones, so the developer sees where they belong.
struct TemplateResult {
    // Kept apart from the list, which also holds marked lines that were found and so is not empty
    // when nothing is missing.
    bool mustUpdate = false;
    String list;
};

// Looks up each line by itself anywhere in the descriptor; order, nesting and the number of
// occurrences are not compared.
TemplateResult checkTemplate(const std::vector<PermissionControl::TemplateLine>& lines, const String& bare) {
    TemplateResult out;
    for (const auto& line : lines) {
        // An empty text would be found anywhere, so the blank lines closing a template are passed
        // over.
        if (line.text.empty()) continue;
        String tabs(size_t(line.tabs), u'\t');
        String plain = tabs + line.text;
        // The tabs serve the display only and stay out of the search. If just the scheme line of
        // the Android template is missing, the list holds that line between the marked tags,
        // without the MAIN and LAUNCHER lines that were found.
        if (!contains(bare, StringFunctions::clearSpacesAndTabsAndArrows(line.text))) {
            platform::trace(u"I couldnt find : " + tabs + (line.marked ? String(1, kMark) : String()) +
                            line.text);
            out.mustUpdate = true;
            out.list += plain + u"\n";
        } else if (line.marked) {
            out.list += plain + u"\n";
        }
    }
    return out;
}

}  // namespace

// Each entry gives the depth in tabs, the text, and whether the line is listed even when found.
// The scheme is inserted as given.
std::vector<PermissionControl::TemplateLine> PermissionControl::androidTemplate(const String& urlScheme) {
    return {
        {0, u"<activity>", true},
        {1, u"<intent-filter>", true},
        {2, u"<action android:name=\"android.intent.action.MAIN\" />", false},
        {2, u"<category android:name=\"android.intent.category.LAUNCHER\" />", false},
        {1, u"</intent-filter>", true},
        {1, u"<intent-filter>", true},
        {2, u"<action android:name=\"android.intent.action.VIEW\" />", false},
        {2, u"<category android:name=\"android.intent.category.BROWSABLE\" />", false},
        {2, u"<category android:name=\"android.intent.category.DEFAULT\" />", false},
        {2, u"<data android:scheme=\"" + urlScheme + u"\" />", false},
        {1, u"</intent-filter>", true},
        {0, u"</activity>", true},
        {0, u"", false},
        {0, u"", false},
    };
}

// The unmarked lines with text are the two values that differ between apps, the application id and
// the scheme; the keys and brackets around them are marked.
std::vector<PermissionControl::TemplateLine> PermissionControl::iosTemplate(const String& urlScheme) {
    return {
        {0, u"<key>CFBundleURLTypes</key>", true},
        {1, u"<array>", true},
        {2, u"<dict>", true},
        {3, u"<key>CFBundleURLName</key>", true},
        {3, u"<string>" + DevicePrefrence::appID() + u"</string>", false},
        {3, u"<key>CFBundleURLSchemes</key>", true},
        {3, u"<array>", true},
        {4, u"<string>" + urlScheme + u"</string>", false},
        {3, u"</array>", true},
        {2, u"</dict>", true},
        {1, u"</array>", true},
        {0, u"", false},
        {0, u"", false},
    };
}

void PermissionControl::Caution(const String& text) {
    const String stars(59, u'*');
    for (int i = 0; i < 3; ++i) platform::trace(stars);
    platform::trace(stars + u"\n\n");
    platform::trace(text + u"\n\n");
    for (int i = 0; i < 4; ++i) platform::trace(stars);
    // The framed text is for the developer's debug log; the terminal gets its gist on one line.
    String gist;
    // Takes the first line that has text, skips blank lines before it and folds runs of blanks
    // into one: "\n\nYou  have\tto\nmore" gives "You have to".
    for (char16_t c : text) {
        if (c == u'\n' && !platform::trim(gist).empty()) break;
        if (c == u'\n' || c == u'\t' || c == u'\r') c = u' ';
        if (c != u' ' || (!gist.empty() && gist.back() != u' ')) gist += c;
    }
    platform::warn(u"application descriptor: " + platform::trim(gist) +
                   u" (the app runs on without it; --verbose shows the whole note)");
}

void PermissionControl::controlVideoProblem() {
    // The element is accepted wherever it stands, since the enclosing tag is not examined.
    if (!contains(compactForm(), u"<containsVideo>true</containsVideo>")) {
        Caution(
            u"You have to set <containsVideo>true</containsVideo> to true inside the <android></android> tag "
            u"to "
            u"prevent black screen bug\n\n\n\n");
    }
}

void PermissionControl::controlDescriptorForMasks() {
    if (!contains(compactForm(), u"<depthAndStencil>true</depthAndStencil>")) {
        Caution(
            u"You have to set <depthAndStencil>true</depthAndStencil> inside the "
            u"<initialWindow></initialWindow> "
            u"tag, or masks will not work on the GPU-rendered display list\n\n\n\n");
    }
}

// Both templates are checked against one stripped text, and the findings go out as a single note.
// When only the iOS part is missing, the note begins with blank lines, which Caution skips for its
// short form.
void PermissionControl::controlURLShemePermission(const String& urlScheme) {
    const String bare = bareForm();
    TemplateResult android = checkTemplate(androidTemplate(urlScheme), bare);
    String androidPart;
    if (android.mustUpdate) {
        androidPart =
            u"You have to add below permissions to the prject manifest on "
            u"<android><manifestAdditions><![CDATA[... <:\n\n\n" +
            android.list;
    }
    TemplateResult ios = checkTemplate(iosTemplate(urlScheme), bare);
    if (ios.mustUpdate) {
        Caution(
            androidPart + u"\n\n" +
            u"You have to add below permissions to the prject manifest <iPhone><InfoAdditions><![CDATA[... "
            u":\n\n\n" +
            ios.list);
    } else if (!androidPart.empty()) {
        Caution(androidPart);
    }
}

// An empty result means the extension is listed; otherwise the caller gets the element to add, and
// nothing is traced here.
String PermissionControl::checkTheNativeLibrary(const String& extensionId) {
    String element = u"<extensionID>" + extensionId + u"</extensionID>";
    if (contains(bareForm(), StringFunctions::clearSpacesAndTabsAndArrows(element))) return {};
    return element;
}

void PermissionControl::VideoTagForStageWebView() {
    if (!DevicePrefrence::isItPC()) return;
    const String& text = textForm();
    // Uses the unstripped text, so the attribute must appear exactly in this spelling. A
    // descriptor without an <android> element passes, as does any device that isItPC rejects.
    if (contains(text, u"<android>") && !contains(text, u"android:hardwareAccelerated=\"true")) {
        throw platform::TextError(
            u"The web view needs hardware acceleration on Android: add it to the application element of the "
            u"Android manifest (<android><manifestAdditions>), in one of these two forms:\n\n"
            u"<application android:enabled=\"true\" android:hardwareAccelerated=\"true\"/>\n\n"
            u"<application android:enabled=\"true\" android:hardwareAccelerated=\"true\">\n"
            u"\t...\n</application>\n\n");
    }
}

}  // namespace permissionControlManifestDiscriptor
