// The device cache's text index against a plain map as a model, through enough inserts
// and removals to wrap around the table, collide and grow.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "model/caches.h"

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
    std::map<std::string, Item*> model;  // first record added under a key wins
    std::vector<Item*> present;
    for (int step = 0; step < 20000; ++step) {
        Item* item = items[random() % items.size()].get();
        const bool indexed = model.count(item->key) && model[item->key] == item;
        if (random() % 3 == 0 && !indexed) {
            index.Add(item);
            model.try_emplace(item->key, item);
        } else {
            index.Remove(item);
            if (indexed) model.erase(item->key);
        }
        if (step % 997 == 0) {
            ASSERT_EQ(index.Size(), model.size());
            for (const auto& it : items) {
                auto m = model.find(it->key);
                ASSERT_EQ(index.Find(it->key), m == model.end() ? nullptr : m->second) << it->key;
            }
        }
    }
    EXPECT_EQ(index.Find("absent"), nullptr);
}

TEST(TextIndex, SecondRecordWithTheSameTextStaysOut) {
    Item a{"SN1"}, b{"SN1"};
    TextIndex<Item, KeyOfItem> index;
    index.Add(&a);
    index.Add(&b);
    EXPECT_EQ(index.Find("SN1"), &a);
    index.Remove(&b);  // not indexed: changes nothing
    EXPECT_EQ(index.Find("SN1"), &a);
    index.Remove(&a);
    EXPECT_EQ(index.Find("SN1"), nullptr);
    EXPECT_EQ(index.Size(), 0u);
}

}  // namespace
