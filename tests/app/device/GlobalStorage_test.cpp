// The key-value store and its scrambler: values survive a restart, keys and short texts are
// stored scrambled, long texts go to the second object, every 16-bit unit round-trips, and
// an interrupted write leaves the old values.
#include <fstream>
#include <random>
#include <sstream>

#include "DeviceTestEnv.h"
#include "app/com/dravixapp/Encrypt.h"
#include "platform/codec/Json.h"
#include "platform/core/Error.h"
#include "platform/core/Trace.h"

using com::dravixapp::Encrypt;
using dataManager::GlobalStorage;
using platform::PersistentObject;
using platform::String;
using platform::Value;

namespace {

// Saves values through GlobalStorage, has the app deactivate so that they are written, restarts
// the run and loads them again. The two path helpers name the main object and the one for long
// texts; onDisk() reads either past the store, and key() works out the scrambled name an entry has
// there. The order matters: a restart without a deactivate() before it would not show what reached
// the disk. The two Encrypt tests at the end need no device environment and check the scrambler's
// arithmetic directly.
class GlobalStorageTest : public DeviceEnvTest {
  protected:
    // Files are written at deactivation and not by save itself, so tests that read the disk or
    // restart call this first.
    static void deactivate() { platform::Application::instance().deactivate(); }
    static std::filesystem::path mainFile() {
        return PersistentObject::fileFor(u"MyGlobalStorage2", String(u"/"));
    }
    static std::filesystem::path bigFile() {
        return PersistentObject::fileFor(u"MyGlobalStoragebigData", String(u"/"));
    }
    // The object as it is on disk.
    static Value onDisk(const std::filesystem::path& file) {
        // Binary mode keeps the bytes as they are. An unopenable file and text that does not parse
        // both end as a default Value, so a test that needs real content asserts isObject() before
        // it looks for keys.
        std::ifstream in(file, std::ios::binary);
        if (!in) return Value();
        std::stringstream ss;
        ss << in.rdbuf();
        platform::json::ParseOptions o;
        o.storeTokens = true;
        auto v = platform::json::parseUtf8(ss.str(), o);
        return v ? *v : Value();
    }
    // Uses the device id current at the time of the call; after the id changes, the same plain
    // name gives another scrambled one.
    static String key(const String& plain) {
        return Encrypt::encrypt(plain, DevicePrefrence::DeviceUniqueId());
    }
};

TEST_F(GlobalStorageTest, ValuesKeepTheirTypesAcrossARestart) {
    Value record = Value::object();
    record[u"name"] = Value(u"سارا");
    record[u"age"] = Value(7);
    Value list = Value::array();
    list.push(Value(u"/tmp/a.jpg"));
    list.push(Value(2.5));
    // 42.25, and 2.5 in the list, have exact binary forms, so plain equality holds after the trip
    // through JSON text.
    GlobalStorage::save(u"number", Value(42.25));
    GlobalStorage::save(u"flag", Value(false));
    GlobalStorage::save(u"text", Value(u"hello"));
    GlobalStorage::save(u"list", list);
    GlobalStorage::save(u"record", record);
    GlobalStorage::save(u"nothing", Value::null());
    deactivate();
    restart();

    EXPECT_EQ(GlobalStorage::load(u"number").asNumber(), 42.25);
    Value flag = GlobalStorage::load(u"flag");
    // The type is asserted first, so that a lost entry, which loads as null, cannot pass for
    // false.
    ASSERT_TRUE(flag.isBool());
    EXPECT_FALSE(flag.asBool());
    EXPECT_EQ(GlobalStorage::load(u"text").asString(), u"hello");
    EXPECT_TRUE(GlobalStorage::load(u"list").deepEquals(list));
    EXPECT_TRUE(GlobalStorage::load(u"record").deepEquals(record));
    // A saved null and a name that was never saved both load as null; load alone cannot tell them
    // apart.
    EXPECT_TRUE(GlobalStorage::load(u"nothing").isNull());
    EXPECT_TRUE(GlobalStorage::load(u"never saved").isNull());
}

TEST_F(GlobalStorageTest, TheFileHoldsScrambledKeysAndShortTexts) {
    GlobalStorage::save(u"id_whatch_duration", Value(1200));
    GlobalStorage::save(u"greeting", Value(u"hello there"));
    deactivate();
    Value disk = onDisk(mainFile());
    ASSERT_TRUE(disk.isObject());
    EXPECT_FALSE(disk.has(u"id_whatch_duration"));
    EXPECT_FALSE(disk.has(u"greeting"));
    // A number is stored as it is and only its key is scrambled, so 1200 can be read straight from
    // the file.
    EXPECT_EQ(disk.get(key(u"id_whatch_duration")).asNumber(), 1200);
    Value text = disk.get(key(u"greeting"));
    ASSERT_TRUE(text.isString());
    EXPECT_NE(text.asString(), u"hello there");
    // Scrambling shifts each 16-bit unit in place, so the 11 units of the greeting stay 11.
    EXPECT_EQ(text.asString().size(), 11u);
    EXPECT_EQ(Encrypt::decrypt(text.asString(), DevicePrefrence::DeviceUniqueId()), u"hello there");
}

TEST_F(GlobalStorageTest, PersianTextAndALoneSurrogateRoundTrip) {
    const String persian = u"کودک باهوش ما ۱۲۳ — ی ک";
    String lone = u"a";
    // A lone surrogate has no valid UTF-8 form, and a converter that put a replacement character
    // there would lose it. Shifting by the key can also turn ordinary letters into such halves, so
    // the file has to carry every unit value.
    lone.push_back(char16_t(0xD83D));  // a high surrogate with nothing after it
    lone += u"b";
    lone.push_back(char16_t(0xDC00));  // and a low one on its own
    String oddKey = u"کلید";
    // Names pass through the same scrambling and file as texts, so they must survive with a lone
    // surrogate too.
    oddKey.push_back(char16_t(0xDFFF));
    GlobalStorage::save(u"persian", Value(persian));
    GlobalStorage::save(u"lone", Value(lone));
    GlobalStorage::save(oddKey, Value(u"value under an odd key"));
    deactivate();
    restart();
    EXPECT_EQ(GlobalStorage::load(u"persian").asString(), persian);
    EXPECT_EQ(GlobalStorage::load(u"lone").asString(), lone);
    EXPECT_EQ(GlobalStorage::load(oddKey).asString(), u"value under an odd key");
}

TEST_F(GlobalStorageTest, TextsOverTwoHundredUnitsGoUnscrambledIntoTheLongTextObject) {
    // The limit counts 16-bit units, not bytes: this letter takes two bytes in UTF-8, so 200 of
    // them are 400 bytes and still short, while the 201st unit makes the text long.
    const String exactly(200, u'س'), longer(201, u'س');
    GlobalStorage::save(u"short", Value(exactly));
    GlobalStorage::save(u"long", Value(longer));
    deactivate();
    Value main = onDisk(mainFile()), big = onDisk(bigFile());
    EXPECT_TRUE(main.get(key(u"short")).isString());
    EXPECT_NE(main.get(key(u"short")).asString(), exactly);
    EXPECT_FALSE(big.has(key(u"short")));
    // In the long-text object only the key is scrambled; the text compares equal without
    // decrypting.
    EXPECT_EQ(big.get(key(u"long")).asString(), longer);
    EXPECT_FALSE(main.has(key(u"long")));
    restart();
    EXPECT_EQ(GlobalStorage::load(u"short").asString(), exactly);
    EXPECT_EQ(GlobalStorage::load(u"long").asString(), longer);
}

TEST_F(GlobalStorageTest, AKeyHasOneLiveEntryWhicheverWayItChanges) {
    const String longer(300, u'x');
    struct Step {
        Value first, second;
    };
    // The steps cross the border between the two objects both ways, and also leave the long-text
    // object for a null and for a number. Each must remove the entry on the side it came from, or
    // a load could find the stale one.
    const Step steps[] = {{Value(longer), Value(u"short")},
                          {Value(u"short"), Value(longer)},
                          {Value(longer), Value::null()},
                          {Value(longer), Value(5)}};
    int n = 0;
    for (const auto& step : steps) {
        // Each step has its own name, key0 to key3, because the files outlive the restart and a
        // shared name would let an earlier step's entry answer for a later one.
        String id = u"key" + platform::S(std::to_string(n++));
        GlobalStorage::save(id, step.first);
        // Both saves come before the write, so the entry has to change sides in memory.
        GlobalStorage::save(id, step.second);
        EXPECT_TRUE(GlobalStorage::load(id).deepEquals(step.second));
        deactivate();
        restart();
        EXPECT_TRUE(GlobalStorage::load(id).deepEquals(step.second)) << platform::toUtf8(id);
        // Repeats the rule of over 200 units. Null and 5 are not strings, so they count as not
        // long and are expected in the main object: a saved null keeps its entry there.
        bool secondIsLong = step.second.isString() && step.second.asString().size() > 200;
        EXPECT_EQ(onDisk(bigFile()).has(key(id)), secondIsLong) << platform::toUtf8(id);
        EXPECT_EQ(onDisk(mainFile()).has(key(id)), !secondIsLong) << platform::toUtf8(id);
    }
}

TEST_F(GlobalStorageTest, TheRunCacheAnswersFalseAndZero) {
    GlobalStorage::save(u"id_is_ranked", Value(false));
    GlobalStorage::save(u"count", Value(0));
    // Read before any restart, so the answer comes from the running store. A lookup that took
    // false or 0 for "not found" would fail here, as would one that gave null in their place.
    Value f = GlobalStorage::load(u"id_is_ranked");
    ASSERT_TRUE(f.isBool());
    EXPECT_FALSE(f.asBool());
    EXPECT_EQ(GlobalStorage::load(u"count").asNumber(), 0);
    deactivate();
    restart();
    f = GlobalStorage::load(u"id_is_ranked");
    ASSERT_TRUE(f.isBool());
    EXPECT_FALSE(f.asBool());
}

TEST_F(GlobalStorageTest, OnlyAMarkedStoreIsWrittenAtDeactivation) {
    // The third argument leaves the store unmarked: the value serves this run, but by itself
    // causes no write, so the main file does not even exist after deactivation.
    GlobalStorage::save(u"quiet", Value(1), false);
    EXPECT_EQ(GlobalStorage::load(u"quiet").asNumber(), 1);
    deactivate();
    EXPECT_FALSE(std::filesystem::exists(mainFile()));

    // Once marked, every later deactivation writes both objects, unmarked saves included.
    GlobalStorage::save(u"loud", Value(2));
    deactivate();
    GlobalStorage::save(u"quiet", Value(3), false);
    deactivate();
    restart();
    EXPECT_EQ(GlobalStorage::load(u"loud").asNumber(), 2);
    EXPECT_EQ(GlobalStorage::load(u"quiet").asNumber(), 3);
}

TEST_F(GlobalStorageTest, AWriteInterruptedBeforeTheRenameLeavesTheOldValues) {
    GlobalStorage::save(u"id_tempFiles_list", Value(u"old"));
    // 250 units is over the limit of 200, so this text lives in the long-text object and the test
    // covers both files, not just the main one.
    GlobalStorage::save(u"story", Value(String(250, u'a')));
    deactivate();

    GlobalStorage::save(u"id_tempFiles_list", Value(u"new"));
    GlobalStorage::save(u"story", Value(String(250, u'b')));
    platform::files::setFaults({.failRename = true});
    {
        platform::TraceCapture log;
        deactivate();
        // The failed write is reported in the log under the object's name and does not throw out
        // of the deactivation.
        EXPECT_TRUE(log.contains("MyGlobalStorage2"));
    }
    // Puts the faults back to their defaults before the run goes on.
    platform::files::setFaults({});
    // The run goes on with its values.
    EXPECT_EQ(GlobalStorage::load(u"id_tempFiles_list").asString(), u"new");

    // No unfaulted deactivation comes after the second pair of saves, so "old" and the 250 letters
    // a can only come from the first write.
    restartAfterCrash();
    EXPECT_EQ(GlobalStorage::load(u"id_tempFiles_list").asString(), u"old");
    EXPECT_EQ(GlobalStorage::load(u"story").asString(), String(250, u'a'));
}

TEST_F(GlobalStorageTest, ValuesOfAnotherDeviceIdAreOutOfReach) {
    GlobalStorage::save(u"id_dont_open_again", Value(true));
    deactivate();
    items->reset();  // the item store lost the id: a new one is made
    restart();
    // The name is now scrambled with the new id, so the lookup asks for a different key than the
    // one the value was stored under.
    EXPECT_TRUE(GlobalStorage::load(u"id_dont_open_again").isNull());
}

TEST_F(GlobalStorageTest, DeleteAndClearReachWhatSaveStored) {
    GlobalStorage::save(u"a", Value(u"short"));
    GlobalStorage::save(u"b", Value(String(260, u'z')));
    // The short text sits in the main object and the 260-unit one in the long-text object, so the
    // two calls together reach both places. The loads are repeated after a restart to show that
    // the removal was written as well.
    GlobalStorage::Delete(u"a");
    GlobalStorage::Clear(u"b");
    EXPECT_TRUE(GlobalStorage::load(u"a").isNull());
    EXPECT_TRUE(GlobalStorage::load(u"b").isNull());
    deactivate();
    restart();
    EXPECT_TRUE(GlobalStorage::load(u"a").isNull());
    EXPECT_TRUE(GlobalStorage::load(u"b").isNull());
    EXPECT_FALSE(onDisk(bigFile()).has(key(u"b")));
}

TEST_F(GlobalStorageTest, LoadObject2ReadsAJsonListAsUnsignedNumbers) {
    GlobalStorage::save(u"ids", Value(u"[1, 2.9, -1, \"7\"]"));
    auto ids = GlobalStorage::loadObject2(u"ids");
    ASSERT_TRUE(ids);
    // Each element becomes an unsigned 32-bit number: 2.9 is cut to 2, -1 wraps round to
    // 4294967295 and the text "7" is read as 7.
    EXPECT_EQ(*ids, (std::vector<uint32_t>{1, 2, 4294967295u, 7}));
    GlobalStorage::save(u"empty", Value(u""));
    EXPECT_FALSE(GlobalStorage::loadObject2(u"empty"));
    EXPECT_FALSE(GlobalStorage::loadObject2(u"absent"));
    GlobalStorage::save(u"bad", Value(u"[1, 2"));
    // A list cut off before its closing bracket throws, whereas an absent name just gives no
    // result; callers have to handle the two differently.
    EXPECT_THROW(GlobalStorage::loadObject2(u"bad"), platform::TextError);
}

TEST_F(GlobalStorageTest, ALoadedRecordIsTheCallersCopy) {
    Value record = Value::object();
    record[u"n"] = Value(1);
    GlobalStorage::save(u"record", record);
    record[u"n"] = Value(2);  // changed after saving, never saved again
    // save keeps the record as it was at that moment, so the change to 2 made afterwards stays
    // with the caller.
    EXPECT_EQ(GlobalStorage::load(u"record").get(u"n").asNumber(), 1);
    deactivate();
    restart();
    Value loaded = GlobalStorage::load(u"record");
    EXPECT_EQ(loaded.get(u"n").asNumber(), 1);
    // The other direction: changing a loaded record must not reach the store, so the next load
    // still gives 1.
    loaded[u"n"] = Value(3);
    EXPECT_EQ(GlobalStorage::load(u"record").get(u"n").asNumber(), 1);
}

// A typed target for loadObject. jsonFields binds each JSON name to a member by reference, so the
// names given there must match the keys in the stored text or record.
struct Child : com::dravixapp::JsonType<Child> {
    String name;
    double age = 0;
    void jsonFields(com::dravixapp::JsonFields& f) override {
        f.text(u"name", name);
        f.number(u"age", age);
    }
};

TEST_F(GlobalStorageTest, LoadObjectFillsATypedObjectFromJsonTextOrARecord) {
    GlobalStorage::save(u"asText", Value(u"{\"name\":\"سارا\",\"age\":7}"));
    Value record = Value::object();
    record[u"name"] = Value(u"Ali");
    record[u"age"] = Value(9);
    GlobalStorage::save(u"asRecord", record);
    // Both tuples have to deduce to the same type for the braced list to compile, so a new row
    // needs a double for the age, such as 7.0.
    for (auto [key, name, age] : {std::tuple{u"asText", u"سارا", 7.0}, std::tuple{u"asRecord", u"Ali", 9.0}}) {
        Child c;
        // On success loadObject returns the address of the object passed in; for an absent name it
        // returns null.
        ASSERT_EQ(GlobalStorage::loadObject(key, c), &c) << platform::toUtf8(key);
        EXPECT_EQ(c.name, name);
        EXPECT_EQ(c.age, age);
    }
    Child none;
    EXPECT_EQ(GlobalStorage::loadObject(u"absent", none), nullptr);
}

// ---- the scrambler

TEST(Encrypt, EveryTextComesBackForEveryKeyAndDirection) {
    // The fixed seed makes a failing round repeatable with the same standard library.
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> unit(0, 0xFFFF), len(0, 40);
    for (int round = 0; round < 200; ++round) {
        // The text may have 0 to 40 units. The remainder is taken before the 1 is added, so the
        // key has 1 to 16 units and is never empty.
        String text(len(gen), u' '), key(1 + len(gen) % 16, u' ');
        for (auto& c : text) c = char16_t(unit(gen));
        for (auto& c : key) c = char16_t(unit(gen));
        // Decrypting undoes the shift only when it is given the same direction as the encryption.
        for (bool revert : {false, true}) {
            String scrambled = Encrypt::encrypt(text, key, revert);
            ASSERT_EQ(scrambled.size(), text.size());
            ASSERT_EQ(Encrypt::decrypt(scrambled, key, revert), text);
        }
    }
}

TEST(Encrypt, UnitsAreShiftedByTheKeyModulo65536) {
    const String key = {1, 2, 3};
    const String text = {0xFFFF, 10, 20, 30, 40, 50};
    // The key repeats 1, 2, 3 along the text: 0xFFFF + 1 wraps to 0, 10 + 2 is 12, 20 + 3 is 23,
    // and 30 starts the key again with + 1.
    EXPECT_EQ(Encrypt::encrypt(text, key), (String{0, 12, 23, 31, 42, 53}));
    // Reverted: positions 0..3 use key units 0, 2, 1, 0; position 4 uses unit 1, 5 unit 2.
    EXPECT_EQ(Encrypt::encrypt(text, key, true), (String{0, 13, 22, 31, 42, 53}));
    const String* none = nullptr;
    EXPECT_EQ(Encrypt::encrypt(none, key), u"");
    EXPECT_EQ(Encrypt::decrypt(none, key), u"");
    EXPECT_EQ(Encrypt::encrypt(text, u""), text);
}

}  // namespace
