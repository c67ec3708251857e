/*
 * Offers the conversion for a selected task row and leaves the converting to what follows the
 * controller's confirmation sheet.
 */
#include "app/BVMacGlobalConvertAction.h"

#include "overview/BVBaseTasksOverviewController.h"

BVMacGlobalConvertAction::BVMacGlobalConvertAction()
    : BVMacGlobalAction(QStringLiteral("Convert"), 4, "Convert", "ConvertToProjectTooltip",
                        "icon-convert", "GlobalToolbarConvert", 72)
{
}

bool BVMacGlobalConvertAction::validate()
{
    const std::optional<BVIndexPath> row = selectedOverviewRow();
    // The controller is tested separately because isPlaceholderRow also answers false when there
    // is none.
    return activeTasksController() && row && !isPlaceholderRow(*row);
}

void BVMacGlobalConvertAction::actionInvoked(QObject*)
{
    BVBaseTasksOverviewController* controller = activeTasksController();
    if (controller && selectedOverviewRow())
        controller->openConvertConfirmationSheet();
}
