// BVMacSearchBarDelegate: what the search bar tells its owner: each search text, a cleared
// search, a category choice and the end of the search.
#pragma once

#include <QString>

#include <cstdint>

class BVMacSearchBar;

class BVMacSearchBarDelegate {
public:
    virtual ~BVMacSearchBarDelegate() = default;
    // The text is not empty.
    virtual void didSearchForString(BVMacSearchBar* searchBar, const QString& text) = 0;
    virtual void searchBarDidClearSearch(BVMacSearchBar* searchBar) = 0;
    // The index of the chosen entry of the category menu.
    virtual void didSelectCategoryAtIndex(BVMacSearchBar* searchBar, int64_t index) = 0;
    virtual void searchBarDidPressDoneButton(BVMacSearchBar* searchBar) = 0;
};
