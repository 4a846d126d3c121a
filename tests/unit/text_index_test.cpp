// The device cache's text index against a plain map as a model, through enough inserts
// and removals to wrap around the table, collide and grow.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/model/caches.h"

namespace {

struct Item {
    std::string key;
};

struct KeyOfItem {
    std::string_view operator()(const Item* i) const { return i->key; }
};

TEST(TextIndex, AgreesWithAMapThroughInsertsAndRemovals) {
    std::mt19937 random(7);
    std::vector<std::unique_ptr<Item>> items;
    for (int i = 0; i < 3000; ++i)
        items.push_back(std::make_unique<Item>(Item{"k" + std::to_string(i % 1700)}));
    TextIndex<Item, KeyOfItem> index;
    // The records of each key in the order they were added; the first one is found.
    std::map<std::string, std::vector<Item*>> model;
    std::size_t size = 0;
    for (int step = 0; step < 20000; ++step) {
        Item* item = items[random() % items.size()].get();
        std::vector<Item*>& same = model[item->key];
        const auto at = std::find(same.begin(), same.end(), item);
        if (random() % 3 == 0) {
            index.Add(item);  // a second Add of an indexed record changes nothing
            if (at == same.end()) {
                same.push_back(item);
                ++size;
            }
        } else {
            index.Remove(item);
            if (at != same.end()) {
                same.erase(at);
                --size;
            }
        }
        if (step % 997 == 0) {
            ASSERT_EQ(index.Size(), size);
            for (const auto& it : items) {
                const std::vector<Item*>& m = model[it->key];
                ASSERT_EQ(index.Find(it->key), m.empty() ? nullptr : m.front()) << it->key;
            }
        }
    }
    EXPECT_EQ(index.Find("absent"), nullptr);
}

// A hostile or careless server can send two devices with one serial, and names repeat:
// when the device that is found goes, the other one is found, not none.
TEST(TextIndex, TheFirstRecordOfATextIsFoundAndTheNextWhenItGoes) {
    Item a{"SN1"}, b{"SN1"};
    TextIndex<Item, KeyOfItem> index;
    index.Add(&a);
    index.Add(&b);
    EXPECT_EQ(index.Find("SN1"), &a);
    index.Remove(&b);
    EXPECT_EQ(index.Find("SN1"), &a);
    index.Add(&b);
    index.Remove(&a);
    EXPECT_EQ(index.Find("SN1"), &b);
    index.Remove(&b);
    EXPECT_EQ(index.Find("SN1"), nullptr);
    EXPECT_EQ(index.Size(), 0u);
}

}  // namespace

namespace {

// Slot k - 1 holds the first item with id k; other ids are dropped and the rest close up.
TEST(DeviceTypeList, KeepsTheFirstItemOfEachIdFromOneUpward) {
    const struct {
        const char* name;
        std::vector<int> ids;           // of the reply's items, in order
        std::vector<std::string> kept;  // "id/position in the reply" of each entry
    } cases[] = {
        {"in order", {1, 2, 3}, {"1/0", "2/1", "3/2"}},
        {"reversed", {3, 2, 1}, {"1/2", "2/1", "3/0"}},
        {"duplicate id: the first wins", {1, 1, 2}, {"1/0", "2/2"}},
        {"gap closes up", {1, 3, 4}, {"1/0", "3/1"}},
        {"ids beyond the count dropped", {5, 1, 9}, {"1/1"}},
        {"zero and negative dropped", {0, -1, 2, 1}, {"1/3", "2/2"}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<CDevType>> items;
        for (std::size_t i = 0; i < c.ids.size(); ++i) {
            auto t = std::make_shared<CDevType>();
            t->id = c.ids[i];
            t->name = std::to_string(i);
            items.push_back(std::move(t));
        }
        DeviceTypeList list;
        list.Build(std::move(items));
        std::vector<std::string> kept;
        for (const auto& t : list.Types()) kept.push_back(std::to_string(t->id) + "/" + t->name);
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

}  // namespace
