// Opens the app's pop-ups one after the other on the headless host and writes what each looks
// like: popform_shots [--app-dir DIR] [--size WxH] OUTPUT_PREFIX
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "app/Hints.h"
#include "app/PopMenu1.h"
#include "app/ScrollDX.h"
#include "app/Velandra.h"
#include "app/appManager/mains/AppLauncher.h"
#include "app/popForm/PopButtonData.h"
#include "app/popForm/PopMenuContenDisplay.h"
#include "app/popForm/PopMenuFields.h"
#include "platform/core/Date.h"
#include "platform/host/headless/HeadlessHost.h"
#include "platform/system/Clock.h"
#include "platform/system/PlatformInfo.h"

using platform::String;

// Starts the app on a headless host, then opens, steps, writes and hides one pop-up after the
// other. The exit code is 2 for bad arguments, 1 when the app does not start or an image cannot be
// written, and 0 otherwise.
int main(int argc, char** argv) {
    int width = 768, height = 1366;
    std::string prefix, appDir;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            // Both numbers must be found, as in 540x960; the defaults are only kept when the
            // option is absent.
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2) return 2;
        } else if (a == "--app-dir" && i + 1 < argc) {
            appDir = argv[++i];
        } else {
            // Whatever is not an option with a value is taken as the prefix, and the last one
            // wins.
            prefix = a;
        }
    }
    if (prefix.empty()) {
        std::cerr << "usage: popform_shots [--app-dir DIR] [--size WxH] OUTPUT_PREFIX\n";
        return 2;
    }
    // Has to happen before the artwork is loaded on the next line. A relative directory is
    // resolved against the current one here, once.
    if (!appDir.empty()) platform::PlatformInfo::setApplicationDirectory(std::filesystem::absolute(appDir));
    auto art = appManager::mains::AppLauncher::loadArtwork();
    // The host gets two sizes: the one the artwork was designed for and the one of the surface
    // that is written out.
    platform::HeadlessHost host(art->width, art->height, width, height);
    auto app = appManager::mains::AppLauncher::start(host.stage(), art);
    if (!app) return 1;
    // Waits until the app is ready, but for 3000 steps at most, so a start that never finishes
    // cannot hang the run.
    for (int i = 0; i < 3000 && !app->appIsReady(); ++i) host.step();

    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // Takes one picture: opens the pop-up, lets it play for the given number of frames and writes
    // the surface. Prefix "out/" and name "form" give out/form-768x1366.png. The pop-up is hidden
    // and ten more frames are run afterwards, so the next one does not start on top of it. The
    // first file that cannot be written ends the program.
    auto shot = [&](const std::string& name, const std::function<void()>& open, int frames = 10) {
        open();
        host.step(frames);
        const std::string file = prefix + name + "-" + size + ".png";
        if (!host.writePng(file)) std::exit(1);
        std::cout << "wrote " << file << "\n";
        Hints::hide();
        host.step(10);
    };

    shot("message", [] { Hints::show(u"تصویر با موفقیت در گالری ذخیره شد.", true, 0); });
    shot("question", [] {
        Hints::ask(
            u"نسخه جدید",
            u"نسخه تازه‌ای از برنامه آماده است. آیا می‌خواهید آن "
            u"را "
            u"دریافت "
            u"کنید؟",
            [] {});
    });
    // Builds a new form on each call, because it is opened three times: once at rest and twice to
    // be dragged. It shows one row of each kind, from text and number to tap field and check box.
    auto openForm = [] {
        using popForm::PopMenuFields;
        auto form = std::make_shared<PopMenuFields>();
        form->addField(u"نام کودک", platform::Value(u"آوا"));
        form->addField(u"سن (سال)", platform::Value(u"6"), String(u"number"));
        form->addPhoneField(u"شماره تلفن", String(u"09121234567"));
        form->addField(u"رمز عبور", platform::Value(u"secret"), String(u"default"), true);
        form->addField(u"توضیحات", platform::Value(u""), String(u"default"), false, true, true, 3);
        // Months count from 0, so this is 12 May 2019.
        form->addDateField(u"تاریخ تولد", platform::Date::fromLocal(2019, 4, 12));
        form->addTimeField(u"ساعت یادآوری", platform::Date::fromLocal(2026, 0, 1, 19, 30));
        form->addRadioListField(u"جنسیت", {u"دختر", u"پسر"}, platform::Value(u"دختر"));
        form->addClickField(u"شهر", String(u"تهران"));
        form->addBooleanField(u"دریافت یادآوری‌ها", true);
        auto content = std::make_shared<popForm::PopMenuContent>(
            u"لطفا اطلاعات کودک را وارد کنید.", form,
            std::vector<popForm::PopMenuEntry>{popForm::PopMenuEntry(std::make_shared<popForm::PopButtonData>(
                                                   String(u"ثبت"), 1, platform::Value(), true, true)),
                                               popForm::PopMenuEntry(std::make_shared<popForm::PopButtonData>(
                                                   String(u"انصراف"), 3, platform::Value(), true, true))});
        PopMenu1::popUp(u"مشخصات کودک", nullptr, content);
    };
    shot("form", openForm);
    // The same form dragged on once and twice: its middle, then its end with the buttons.
    for (int drags : {1, 2}) {
        shot(drags == 1 ? "form-middle" : "form-end", [&] {
            openForm();
            // The window first gets eight frames to open; only then is there a column in place to
            // drag.
            host.step(8);
            // The drag is given in surface pixels and scales with the size. At 768 x 1366 it
            // starts at (384, 1024.5) and moves up by 546.4 in 20 moves of about 27 each, one per
            // frame.
            const double sx = width / 2.0, sy = height * 0.75, dy = height * 0.4;
            for (int drag = 0; drag < drags; ++drag) {
                host.pointerDown(sx, sy);
                host.step();
                for (int i = 1; i <= 20; ++i) {
                    host.pointerMove(sx, sy - dy * i / 20);
                    host.step();
                }
                // The pointer rests for three frames before it is lifted, so the release does not
                // come straight out of a movement, and the column gets twenty frames to settle
                // before the next drag or the picture.
                host.step(3);
                host.pointerUp(sx, sy - dy);
                host.step(20);
            }
        });
    }
    shot("selector", [] {
        Hints::selector(
            u"انتخاب بازی", u"یک بازی را انتخاب کنید:",
            {u"بازی با رنگ‌ها", u"پازل حیوانات", u"شمارش میوه‌ها", u"حافظه تصویری"},
            [](popForm::PopMenuEvent&) {}, [](const String&) {});
    });
    shot(
        "wait", [] { Hints::pleaseWait(); }, 14);
    // The about panel, as the shell shows it.
    if (std::getenv("POPFORM_ABOUT"))
        shot("about", [&] {
            // The panel comes from the artwork by its class name and is shown in the content in
            // place of a form, with one button below.
            auto panel = art->createByClass(u"DeveloperPage");
            std::vector<popForm::PopMenuEntry> buttons{
                std::make_shared<popForm::PopButtonData>(String(u"بازگشت"), 0)};
            PopMenu1::popUp(String(), nullptr,
                            std::make_shared<popForm::PopMenuContent>(String(), nullptr, buttons, panel,
                                                                      std::nullopt, false, false));
        });
    // A picture view of a local file, when one is named.
    if (const char* picture = std::getenv("POPFORM_PICTURE"))
        shot(
            "picture", [picture] { Hints::showImage(u"تصویر", platform::fromUtf8(picture)); }, 40);
    return 0;
}
