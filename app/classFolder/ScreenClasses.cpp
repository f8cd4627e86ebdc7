/*
 * Enters the app's screen classes in the shared ClassRegistry, each under a text name, so that a
 * screen can be looked up by name. add ties a name to a C++ type, while alias gives a further name
 * to a class that has one already. No screen is created here.
 */
#include "app/classFolder/ScreenClasses.h"

#include "app/classFolder/Downloader.h"
#include "app/classFolder/MovieClip4.h"
#include "app/classFolder/NoNet.h"
#include "app/classFolder/Scroller.h"
#include "app/classFolder/ShareClass.h"
#include "app/classFolder/SliderController.h"
#include "app/classFolder/counter.h"
#include "app/Skyvane/Pages/WebViewPage.h"
#include "app/classnew/ClipboardDetector.h"
#include "app/iVOTRA/ui/pages/Enter.h"
#include "app/iVOTRA/ui/pages/InlineURL.h"
#include "app/iVOTRA/ui/pages/Tabdilarz.h"
#include "app/iVOTRA/ui/pages/instama.h"
#include "app/footer.h"
#include "app/scrollSample.h"
#include "platform/system/ClassRegistry.h"

namespace classFolder {

void registerScreenClasses() {
    auto& r = platform::ClassRegistry::instance();
    // The texts are what the artwork and the page table refer to. Renaming a C++ class must leave
    // its text as it is, or the lookup by the old name finds nothing.
    r.add<counter>(u"classFolder.counter");
    r.add<NoNet>(u"classFolder.NoNet");
    r.add<MovieClip4>(u"classFolder.MovieClip4");
    r.add<ShareClass>(u"classFolder.ShareClass");
    r.add<SliderController>(u"classFolder.SliderController");
    r.add<Scroller>(u"classFolder.Scroller");
    r.add<Downloader>(u"classFolder.Downloader");
    r.add<classnew::ClipboardDetector>(u"classnew.ClipboardDetector");
    r.add<scrollSample>(u"scrollSample");
    r.add<footer>(u"footer");
    r.add<Skyvane::Pages::WebViewPage>(u"Skyvane.Pages.WebViewPage");
    // The web page class of the artwork adds nothing to its base.
    r.alias(u"WebViewPage1", u"Skyvane.Pages.WebViewPage");
    r.add<iVOTRA::ui::pages::InlineURL>(u"iVOTRA.ui.pages.InlineURL");
    r.add<iVOTRA::ui::pages::Enter>(u"iVOTRA.ui.pages.Enter");
    r.add<iVOTRA::ui::pages::instama>(u"iVOTRA.ui.pages.instama");
    r.add<iVOTRA::ui::pages::Tabdilarz>(u"iVOTRA.ui.pages.Tabdilarz");
    // Pages drawn in the artwork alone: plain pages without code of their own.
    r.alias(u"moarefi", u"contents.interFace.PageContentBaseClass");
    // Two names lead to the same base class, so these pages differ in their artwork, not in
    // behaviour.
    r.alias(u"ScrollerArzyabi", u"contents.interFace.PageContentBaseClass");
}

}  // namespace classFolder
