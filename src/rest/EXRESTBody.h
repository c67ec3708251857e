// EXRESTBody: a read REST message: its flat element table when it was in the plain form, else
// its node tree, or nothing when it could not be read.
#pragma once

#include "rest/EXRESTElement.h"
#include "rest/EXRESTNode.h"
#include "rest/EXRESTTable.h"

#include <memory>

class EXRESTBody {
public:
    EXRESTBody() = default;
    explicit EXRESTBody(std::unique_ptr<EXRESTTable> table) : table_(std::move(table)) { }
    explicit EXRESTBody(std::unique_ptr<EXRESTNode> tree) : tree_(std::move(tree)) { }

    // The root element; null when nothing was read. Valid while the body lives.
    EXRESTElement root() const
    {
        return table_ ? EXRESTElement(table_.get(), 0) : EXRESTElement(tree_.get());
    }
    bool isNull() const { return !table_ && !tree_; }
    // Whether it was read into the table (tests, benchmarks).
    bool isTable() const { return table_ != nullptr; }

private:
    std::unique_ptr<EXRESTTable> table_;
    std::unique_ptr<EXRESTNode> tree_;
};
