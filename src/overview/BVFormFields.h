// BVFormFields: the field table a form model describes itself with: per section, the fields in
// order with their label key, editor type and the choices a pop-up field offers.
#pragma once

#include "values/BVImage.h"
#include "values/EXLocalizable.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

class EXChoiceList;

// The choices of a pop-up field, with their icons.
enum class BVFormChoice {
    None,
    TaskProject, // projects not archived, with the project icons
    TaskStatus, // task statuses
    Priority, // priorities
    Repeat, // repeat codes, no icons
    Category, // categories, with the indicator icons
    ProjectStatus, // project statuses
    Indicator, // indicator codes (small icons on the desktop)
};

// Null and an empty map for BVFormChoice::None.
std::shared_ptr<EXChoiceList> BVFormChoiceSet(BVFormChoice choice);
BVImageMap BVFormChoiceIconMap(BVFormChoice choice);

template<typename Field>
class BVFormFields {
public:
    struct Entry {
        Field field;
        const char* label;
        int32_t editor;
        BVFormChoice choice = BVFormChoice::None;
    };

    BVFormFields(std::initializer_list<std::vector<Entry>> sections) : sections_(sections) { }

    int64_t countSections() const { return int64_t(sections_.size()); }
    // 0 outside the sections.
    int64_t countFields(int64_t section) const
    {
        return section >= 0 && section < countSections()
            ? int64_t(sections_[size_t(section)].size())
            : 0;
    }
    // Null outside the table.
    const Entry* entry(int64_t field, int64_t section) const
    {
        if (field < 0 || field >= countFields(section))
            return nullptr;
        return &sections_[size_t(section)][size_t(field)];
    }
    // `none` outside the table.
    Field field(int64_t field, int64_t section, Field none) const
    {
        const Entry* found = entry(field, section);
        return found ? found->field : none;
    }
    // The localised label; null outside the table.
    QString label(int64_t field, int64_t section) const
    {
        const Entry* found = entry(field, section);
        return found ? EXLocalizable::localize(QString::fromLatin1(found->label)) : QString();
    }
    // 0 (no control) outside the table.
    int32_t editor(int64_t field, int64_t section) const
    {
        const Entry* found = entry(field, section);
        return found ? found->editor : 0;
    }

    // The choices and icons of a pop-up field; none elsewhere.
    std::shared_ptr<EXChoiceList> choiceSet(int64_t field, int64_t section) const
    {
        const Entry* found = entry(field, section);
        return BVFormChoiceSet(found ? found->choice : BVFormChoice::None);
    }
    BVImageMap iconMap(int64_t field, int64_t section) const
    {
        const Entry* found = entry(field, section);
        return BVFormChoiceIconMap(found ? found->choice : BVFormChoice::None);
    }

private:
    std::vector<std::vector<Entry>> sections_;
};
