// What the owner of a text choice field hears besides its action: a navigation click.
#pragma once

class BVMacTextChoiceField;

// Held weakly: the owner clears it.
class BVMacTextChoiceFieldDelegate {
public:
    virtual ~BVMacTextChoiceFieldDelegate() = default;
    // The user clicked the field with the Command (Ctrl) key: go to the chosen item (a task
    // row's project) instead of choosing another.
    virtual void textChoiceFieldDidSelectNavigation(BVMacTextChoiceField* field) = 0;
};
