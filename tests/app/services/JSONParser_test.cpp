// The typed JSON reader and writer: typed objects described by their field tables, typed
// lists, nested objects and records, dates in server form and in the /Date(...)/ form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "app/com/dravixapp/JSONParser.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"

using com::dravixapp::JsonFields;
using com::dravixapp::JSONParser;
using com::dravixapp::JsonType;
using com::dravixapp::TypedList;
using platform::Date;
using platform::String;
using platform::Value;
using platform::ValueObject;

namespace {

// Keys with no entry in the field table, such as "color" in the sample text, have no member to
// land in. The default of four legs shows through only when the text has no "legs" key.
struct Pet : JsonType<Pet> {
    String name;
    Date born;
    int32_t legs = 4;
    void jsonFields(JsonFields& f) override {
        f.text(u"name", name);
        f.date(u"born", born);
        f.number(u"legs", legs);
    }
};

// Owner holds this type once by value and once through a shared pointer, so both ways of
// registering a nested object are exercised. The sample's "zip" has no field here.
struct Address : JsonType<Address> {
    String city;
    String street;
    void jsonFields(JsonFields& f) override {
        f.text(u"city", city);
        f.text(u"street", street);
    }
};

// An item type without fields.
struct Mark : JsonType<Mark> {
    // An empty table still lets the list count elements: the 1, the "two" and the object in
    // "marks" each become one Mark, giving a size of 3.
    void jsonFields(JsonFields&) override {}
};

struct Owner : JsonType<Owner> {
    String name;
    double score = 0;
    uint32_t visits = 0;
    bool active = false;
    Date joined;
    String note;
    // The sample text says "admin" for this field. Since it is registered as read-only, the value
    // set here has to outlast every parse.
    String kind = u"owner";
    TypedList<Pet> pets;
    TypedList<Mark> marks;
    std::vector<double> lucky;
    Address home;
    // Starts out null, so parsing an object into it has to create the Address first; a JSON null
    // resets it.
    std::shared_ptr<Address> work;
    // The starting values of these three records matter: a null one takes whatever arrives whole,
    // one with entries is filled only under the keys it already has, and an array takes a list.
    Value extra = Value::null();
    Value prefs = Value(ValueObject{{u"theme", u"light"}});
    Value history = Value::array();
    // The same table drives reading and writing, so a member has to be registered here to survive
    // the round trip and the copy.
    void jsonFields(JsonFields& f) override {
        f.text(u"name", name);
        f.number(u"score", score);
        f.number(u"visits", visits);
        f.flag(u"active", active);
        f.date(u"joined", joined);
        f.text(u"note", note);
        f.text(u"kind", kind, JsonFields::readOnly);
        f.list(u"pets", pets);
        f.list(u"marks", marks);
        f.numbers(u"lucky", lucky);
        f.object(u"home", home);
        f.object(u"work", work);
        f.value(u"extra", extra);
        f.value(u"prefs", prefs);
        f.value(u"history", history);
    }
};

// Runs the body in a process time zone, restoring the one before.
class InZone {
  public:
    // The old value is copied into a string before setenv, because the pointer from getenv may not
    // stay valid once the environment changes. The comma keeps both assignments under the if.
    // tzset makes the C library take up the new zone.
    explicit InZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old, hadOld_ = true;
        setenv("TZ", tz, 1);
        tzset();
    }
    // A variable that was unset is removed again rather than set to an empty text, since the two
    // can select different zones. As a destructor this also runs when an exception leaves the
    // test.
    ~InZone() {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::string old_;
    bool hadOld_ = false;
};

// Months count from zero, so 2 is March. The result is in milliseconds since 1970, comparable with
// Date::time().
double utc(double y, double mo, double d, double h, double mi, double s) {
    return Date::fromUTC(y, mo, d, h, mi, s).time();
}

// In a raw literal the backslashes stay in the text, so the parser itself meets the escaped
// slashes around Date. Some values deliberately have another type than their field: "12" for a
// number, 1 for a flag, "13" among the numbers.
const char16_t* const kOwner =
    uR"({
  "name": "Sara", "score": 9.5, "visits": "12", "active": 1,
  "joined": "2024-03-05T09:07:03+03:30",
  "note": "2024-03-05T09:07:03+03:30",
  "kind": "admin", "unknown": {"x": 1},
  "pets": [{"name": "Pishi", "born": "2020-01-02T03:04:05-05:00", "legs": 4, "color": "grey"},
           {"name": "Tweety", "born": "\/Date(1709616423000+0330)\/", "legs": "2"}],
  "marks": [1, "two", {"three": 3}],
  "lucky": [7, "13"],
  "home": {"city": "Tehran", "zip": "123"},
  "work": {"city": "Karaj", "street": "Azadi"},
  "extra": {"since": "2024-03-05T09:07:03+03:30", "level": 2},
  "prefs": {"theme": "dark", "font": "Nazli"},
  "history": ["a", "b"]
})";

// A failed ASSERT here leaves only this helper, not the calling test. The size and null checks
// come before the accesses that depend on them.
void expectOwner(const Owner& o) {
    EXPECT_EQ(o.name, u"Sara");
    EXPECT_EQ(o.score, 9.5);
    EXPECT_EQ(o.visits, 12u);
    EXPECT_TRUE(o.active);
    // 09:07:03 at +03:30 is 05:37:03 UTC, whatever zone the process runs in.
    EXPECT_EQ(o.joined.time(), utc(2024, 2, 5, 5, 37, 3));
    EXPECT_EQ(o.note, u"2024-03-05T09:07:03+03:30") << "a date-looking text in a text field stays text";
    EXPECT_EQ(o.kind, u"owner") << "read-only";
    ASSERT_EQ(o.pets.size(), 2u);
    EXPECT_EQ(o.pets[0]->name, u"Pishi");
    // West of Greenwich the offset is added: 03:04:05 at -05:00 is 08:04:05 UTC.
    EXPECT_EQ(o.pets[0]->born.time(), utc(2020, 0, 2, 8, 4, 5));
    EXPECT_EQ(o.pets[1]->name, u"Tweety");
    EXPECT_EQ(o.pets[1]->legs, 2);
    EXPECT_EQ(o.marks.size(), 3u) << "one empty item per element";
    EXPECT_EQ(o.lucky, (std::vector<double>{7, 13}));
    EXPECT_EQ(o.home.city, u"Tehran");
    ASSERT_NE(o.work, nullptr);
    EXPECT_EQ(o.work->street, u"Azadi");
    EXPECT_EQ(o.extra.get(u"since").toString(), u"2024-03-05T09:07:03+03:30") << "dynamic records keep texts";
    EXPECT_EQ(o.extra.get(u"level").toNumber(), 2);
    EXPECT_EQ(o.prefs.get(u"theme").toString(), u"dark");
    EXPECT_FALSE(o.prefs.has(u"font")) << "a record holding entries is filled only under them";
    ASSERT_EQ(o.history.size(), 2u);
    EXPECT_EQ(o.history.at(1).toString(), u"b");
}

TEST(JSONParser, NestedObjectWithTypedListsAndDatesRoundTrips) {
    for (const char* zone : {"Asia/Tehran", "America/New_York", "UTC"}) {
        SCOPED_TRACE(zone);
        // Built inside the loop, so each pass puts the earlier zone back before the next one is
        // set.
        InZone tz(zone);
        platform::TraceCapture log;
        Owner owner;
        JSONParser::parse(kOwner, owner);
        expectOwner(owner);
        EXPECT_TRUE(log.contains("The parameter is readonly : String"));
        // Tweety: the offset after "+" leaves the instant as written.
        EXPECT_EQ(owner.pets[1]->born.time(), 1709616423000.0);

        String text = JSONParser::stringify(owner);
        // Dates are written as server dates with their zone, east or west of Greenwich.
        const char16_t* joined = std::string(zone) == "Asia/Tehran"        ? u"\"2024-03-05T09:07:03+03:30\""
                                 : std::string(zone) == "America/New_York" ? u"\"2024-03-05T00:37:03-05:00\""
                                                                           : u"\"2024-03-05T05:37:03-00:00\"";
        // The one instant, 05:37:03 UTC, reads 09:07:03 in Tehran and 00:37:03 in New York, where
        // summer time has not begun on 5 March. A zero offset is expected with a minus sign.
        EXPECT_NE(text.find(joined), String::npos) << platform::toUtf8(text);

        Owner back;
        JSONParser::parse(text, back);
        expectOwner(back);

        // Emptied so that the clone message can only come from the copy below.
        log.clear();
        auto copy = JSONParser::makeCopy(owner);
        EXPECT_TRUE(log.contains("Clone created by JSONParser"));
        expectOwner(*copy);
        EXPECT_EQ(copy->pets[1]->born.time(), 1709616423000.0);
    }
}

TEST(JSONParser, CopiesKeepDatesToTheSecond) {
    Pet pet;
    pet.name = u"Pishi";
    // The 456 milliseconds are there to be lost: dates are written to whole seconds, and the copy
    // ends at 423000.
    pet.born = Date(1709616423456.0);
    auto copy = JSONParser::makeCopy(pet);
    EXPECT_EQ(copy->born.time(), 1709616423000.0);
    EXPECT_EQ(copy->name, u"Pishi");
}

TEST(JSONParser, DateFieldsReadTheirForms) {
    // A fixed zone matters for the text without an offset, which is read as local time; its month
    // 02 is month 1 in fromLocal.
    InZone tz("Asia/Tehran");
    const double before = 1.0e12;  // a field's value that a refused text leaves alone
    struct Case {
        const char16_t* json;
        double expected;  // NaN: an invalid date
        const char* logged;
    } cases[] = {
        {uR"("\/Date(1709616423000+0330)\/")", 1709616423000.0, nullptr},
        {uR"("/Date(1709616423000)/")", 1709616423000.0, nullptr},
        {uR"("/Date(1709616423000-0500)/")", NAN, nullptr},
        {uR"("x/Date(1709616423000)/")", NAN, nullptr},
        {uR"("2024-03-05T09:07:03-05:00")", utc(2024, 2, 5, 14, 7, 3), nullptr},
        {uR"("2024-03-05T09:07:03Z")", utc(2024, 2, 5, 9, 7, 3), nullptr},
        {uR"("2024-02-05T10:00:00")", Date::fromLocal(2024, 1, 5, 10).time(), nullptr},
        {uR"("2024-02-05T10:00")", before, "Date value is wrong : 2024-02-05T10:00"},
        {uR"("tomorrow")", before, "Date value is wrong : tomorrow"},
        {uR"(1709616423000)", before, "Date value is wrong : 1709616423000"},
        {uR"(null)", before, "Date value is wrong : null"},
    };
    // There are three outcomes: a time, an invalid date that replaces the old value, and a refusal
    // that logs and keeps the old value. A malformed /Date(...)/ text gives the second, a text of
    // neither form the third.
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.json));
        Pet pet;
        pet.born = Date(before);
        platform::TraceCapture log;
        // Each case is a complete JSON value, with its own quotes if it is a text, so it can be
        // spliced in as it stands.
        JSONParser::parse(String(u"{\"born\":") + c.json + u"}", pet);
        // NaN never equals itself, so an invalid date is checked through valid() instead of by
        // comparing times.
        if (std::isnan(c.expected)) {
            EXPECT_FALSE(pet.born.valid());
        } else {
            EXPECT_EQ(pet.born.time(), c.expected);
        }
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
}

TEST(JSONParser, TypedListsTakeOnlyLists) {
    struct Case {
        const char16_t* json;
        size_t items;
        bool logged;
    } cases[] = {
        {uR"({"pets": [{"name": "a"}, {"name": "b"}]})", 2, false},
        {uR"({"pets": []})", 0, false},
        {uR"({"pets": null})", 0, false},
        {uR"({"pets": 5})", 0, true},
        {uR"({"pets": {"name": "a"}})", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(platform::toUtf8(c.json));
        Owner owner;
        // One item is in place beforehand, so a size of 0 shows that the list was emptied even for
        // a refused value, and 2 rather than 3 that items are replaced, not appended.
        owner.pets.push_back(std::make_shared<Pet>());
        platform::TraceCapture log;
        JSONParser::parse(c.json, owner);
        EXPECT_EQ(owner.pets.size(), c.items);
        // Null empties the list silently, while a number or an object is also logged. The text
        // must match the logged message letter for letter.
        EXPECT_EQ(log.contains("The parameter pets cannot pars on Vector"), c.logged);
    }
}

TEST(JSONParser, NestedObjectsAndRecordsMeetingNull) {
    Owner owner;
    // Set beforehand, so that the null in the text has something to clear. The member home is held
    // by value and cannot become null itself.
    owner.work = std::make_shared<Address>();
    platform::TraceCapture log;
    JSONParser::parse(uR"({"work": null, "prefs": null, "home": null, "history": 3, "extra": [1]})", owner);
    EXPECT_EQ(owner.work, nullptr);
    EXPECT_TRUE(owner.prefs.isNull());
    EXPECT_TRUE(log.contains("But the value is null"));
    EXPECT_TRUE(log.contains("The parameter history cannot pars on Array"));
    EXPECT_EQ(owner.extra.size(), 1u) << "a null field takes any value whole";

    // Text fields take other values as their JSON text; numbers and flags are converted.
    JSONParser::parse(uR"({"name": {"first": "Sara"}, "score": "x", "visits": -1, "active": ""})", owner);
    EXPECT_EQ(owner.name, u"{\"first\":\"Sara\"}");
    EXPECT_TRUE(std::isnan(owner.score));
    // -1 wraps around in 32 unsigned bits to 2^32 - 1.
    EXPECT_EQ(owner.visits, 4294967295u);
    EXPECT_FALSE(owner.active);
}

TEST(JSONParser, DynamicCatchersAndErrors) {
    Value record(ValueObject{{u"a", 1}, {u"b", Value::null()}});
    Value same = JSONParser::parse(uR"({"a": "2", "b": {"c": 3}, "z": 9})", record);
    // The catcher is filled in place and handed back, so the result and the record are one object,
    // and the checks below can read the record.
    EXPECT_TRUE(same.same(record));
    EXPECT_EQ(record.get(u"a").toNumber(), 2);
    EXPECT_EQ(record.get(u"b").get(u"c").toNumber(), 3);
    EXPECT_FALSE(record.has(u"z"));

    Value list = Value::array();
    list.push(1);
    list.push(2);
    list.push(3);
    // Two elements over three give 7, 8, 3: the list is overwritten by position and not shortened.
    JSONParser::parse(u"[7, 8]", list);
    EXPECT_EQ(list.at(0).toNumber(), 7);
    EXPECT_EQ(list.at(2).toNumber(), 3) << "positions beyond the source keep their values";

    // A scalar catcher comes back unchanged.
    EXPECT_EQ(JSONParser::parse(u"{\"a\": 1}", Value(5)).toNumber(), 5);

    TypedList<Pet> pets;
    JSONParser::parse(uR"([{"name": "a"}, {"name": "b"}, 3])", pets);
    // The bare 3 is no object but still yields a Pet, so the item count matches the element count.
    ASSERT_EQ(pets.size(), 3u);
    EXPECT_EQ(pets[1]->name, u"b");

    Owner owner;
    // Text that is not valid JSON, cut short here and single-quoted below, throws, unlike a value
    // of the wrong type, which is converted or logged.
    EXPECT_THROW(JSONParser::parse(u"{\"name\": ", owner), platform::TextError);
    EXPECT_THROW(JSONParser::parse(u"{'a': 1}", Value::object()), platform::TextError);
}

}  // namespace
