// BVMacContextToolbarItem: the description of one button of a context toolbar: the index it
// reports, its identifier, size, title, icons, tool tip and whether it is the default button.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>

class BVMacContextToolbarItem {
public:
    // 37 x 26, no title, no icons, no tool tip, not the default button.
    BVMacContextToolbarItem(int64_t index, const QString& identifier)
        : index_(index)
        , identifier_(identifier)
    {
    }

    int64_t index() const { return index_; }
    const QString& identifier() const { return identifier_; }
    double width() const { return width_; }
    void setWidth(double width) { width_ = width; }
    double height() const { return height_; }
    void setHeight(double height) { height_ = height; }
    // Null: no title.
    const QString& title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    // Null images: none.
    const QImage& icon() const { return icon_; }
    void setIcon(const QImage& icon) { icon_ = icon; }
    const QImage& highlightedIcon() const { return highlightedIcon_; }
    void setHighlightedIcon(const QImage& icon) { highlightedIcon_ = icon; }
    const QString& tooltip() const { return tooltip_; }
    void setTooltip(const QString& tooltip) { tooltip_ = tooltip; }
    bool defaultButton() const { return defaultButton_; }
    void setDefaultButton(bool flag) { defaultButton_ = flag; }

private:
    const int64_t index_;
    const QString identifier_;
    double width_ = 37;
    double height_ = 26;
    QString title_;
    QImage icon_;
    QImage highlightedIcon_;
    QString tooltip_;
    bool defaultButton_ = false;
};
