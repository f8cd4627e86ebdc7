/*
 * Checks that classes registered under dotted names can be created, recognised and named at run
 * time. The registry is one shared instance, so each test holds a Registered object, which adds
 * the same four names on construction and removes them on destruction. Names may be written with
 * "::" or "."; both spellings must lead to the same entry, also through an alias.
 */
#include <gtest/gtest.h>

#include "platform/display/Clip.h"
#include "platform/system/ClassRegistry.h"

using namespace platform;

namespace {
class BasePage : public Clip {};
class CounterPage : public BasePage {};
class Unrelated : public Container {};

struct Registered {
    ClassRegistry& r = ClassRegistry::instance();
    Registered() {
        r.add<CounterPage>(u"classFolder.counter");
        // BasePage could be built in C++; registering it as abstract makes create return null,
        // while has and instanceOf still know the name.
        r.addAbstract<BasePage>(u"appManager.pages::BasePage");
        r.add<Unrelated>(u"WebViewPage1");
        r.alias(u"iVOTRA.ui.pages.InlineURL", u"classFolder::counter");
    }
    ~Registered() {
        // The dotted spellings also remove what was added with "::", and the alias goes the same
        // way as a class. A test may already have removed or replaced some of these names.
        for (auto n : {u"classFolder.counter", u"appManager.pages.BasePage", u"WebViewPage1",
                       u"iVOTRA.ui.pages.InlineURL"})
            r.remove(n);
    }
};
}  // namespace

TEST(ClassRegistry, CreatesByQualifiedName) {
    Registered reg;
    auto& r = reg.r;
    EXPECT_EQ(ClassRegistry::normalise(u"a.b::C"), u"a.b.C");
    auto obj = r.create(u"classFolder::counter");
    ASSERT_NE(obj, nullptr);
    EXPECT_NE(dynamic_cast<CounterPage*>(obj.get()), nullptr);
    // obj is still held, so a second object can't reuse its address and the comparison is
    // meaningful.
    EXPECT_NE(r.create(u"classFolder.counter"), obj);  // a new object each time
    EXPECT_NE(dynamic_cast<CounterPage*>(r.create(u"iVOTRA.ui.pages.InlineURL").get()), nullptr);  // alias
    EXPECT_EQ(r.create(u"appManager.pages.BasePage"), nullptr);                                    // abstract
    EXPECT_TRUE(r.has(u"appManager.pages.BasePage"));
    EXPECT_EQ(r.create(u"no.such.Class"), nullptr);
    EXPECT_FALSE(r.has(u"no.such.Class"));
    EXPECT_FALSE(r.has(u""));
}

TEST(ClassRegistry, InstanceOfCoversBasesAndNameOfTheMostDerived) {
    Registered reg;
    auto& r = reg.r;
    auto page = r.create(u"classFolder.counter");
    auto other = r.create(u"WebViewPage1");
    EXPECT_TRUE(r.instanceOf(page.get(), u"classFolder.counter"));
    EXPECT_TRUE(r.instanceOf(page.get(), u"appManager.pages::BasePage"));
    EXPECT_FALSE(r.instanceOf(other.get(), u"appManager.pages.BasePage"));
    EXPECT_FALSE(r.instanceOf(page.get(), u"unknown.Name"));
    EXPECT_FALSE(r.instanceOf(nullptr, u"classFolder.counter"));
    // page is both a CounterPage and a BasePage, and both are registered; the name of the more
    // derived one must win.
    EXPECT_EQ(r.nameOf(page.get()), u"classFolder.counter");
    EXPECT_EQ(r.nameOf(other.get()), u"WebViewPage1");
    auto plain = Clip::create();
    // Clip itself was never registered, so a plain one has no name, although registered classes
    // derive from it.
    EXPECT_EQ(r.nameOf(plain.get()), u"");
    r.remove(u"classFolder.counter");
    EXPECT_FALSE(r.has(u"classFolder.counter"));
    EXPECT_EQ(r.create(u"iVOTRA.ui.pages.InlineURL"), nullptr);  // the alias follows its class away
}

TEST(ClassRegistry, LaterRegistrationReplacesAndAliasLoopsEnd) {
    Registered reg;
    auto& r = reg.r;
    r.add<Unrelated>(u"classFolder.counter");
    EXPECT_NE(dynamic_cast<Unrelated*>(r.create(u"classFolder.counter").get()), nullptr);
    // Each alias points at the other and no class stands at the end, so the lookup must give up
    // and report false instead of going round.
    r.alias(u"loopA", u"loopB");
    r.alias(u"loopB", u"loopA");
    EXPECT_FALSE(r.has(u"loopA"));
    r.remove(u"loopA");
    r.remove(u"loopB");
}
