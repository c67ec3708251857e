// BVToolGroup: a titled group of tools in the sidebar, in the order they were added.
#pragma once

#include <QString>

#include <memory>
#include <vector>

class BVTool;

class BVToolGroup {
public:
    BVToolGroup(const QString& identifier, const QString& label)
        : identifier_(identifier), label_(label)
    {
    }

    const QString& identifier() const { return identifier_; }
    const QString& label() const { return label_; }
    void setLabel(const QString& label) { label_ = label; }
    const std::vector<std::shared_ptr<BVTool>>& tools() const { return tools_; }

    void addTool(std::shared_ptr<BVTool> tool) { tools_.push_back(std::move(tool)); }
    int64_t countTools() const { return int64_t(tools_.size()); }
    // Null outside the group.
    std::shared_ptr<BVTool> toolAtIndex(int64_t index) const
    {
        return index >= 0 && index < countTools() ? tools_[size_t(index)] : nullptr;
    }

private:
    QString identifier_;
    QString label_;
    std::vector<std::shared_ptr<BVTool>> tools_;
};
