// The person's phone, for the cloud wizard's journeys: it logs in to the account given on its
// command line (login, password) at the cloud service of BRIVANTA_CLOUD_URL and puts a project of
// three tasks there, as the phone application would. Exit code 0 when everything was accepted.
#include "model/BVCategory.h"
#include "model/BVProject.h"
#include "model/BVTask.h"
#include "syncclient/BVClientSyncManager.h"
#include "syncclient/BVCloudClient.h"

#include <QCoreApplication>
#include <QStringList>

#include <iostream>

namespace {

int fail(const char* what)
{
    std::cerr << what << std::endl;
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 3)
        return fail("usage: e2e_cloud_phone <login> <password>");
    auto phone = BVCloudClient::createForService();
    if (!phone)
        return fail("no client");
    const QString token = BVClientSyncManager::verifyUserLogin(phone.get(), arguments[1],
                                                               arguments[2]);
    if (token.isEmpty() || !phone->signOnTrustedClientNamed(QStringLiteral("Phone"), token, 1)
        || !phone->beginSyncingIsPrimaryDevice(nullptr))
        return fail("the phone could not sign on");
    const auto categories = phone->bvCategoriesInsert(
        {BVCategory::newCategoryWithType(BVCategory::TypeUser, QStringLiteral("Home"), 0)});
    if (!categories || categories->size() != 1)
        return fail("no category");
    auto garden = std::make_shared<BVProject>();
    garden->setType(1);
    garden->setName(QStringLiteral("Garden"));
    garden->setStatus(1);
    garden->setCategoryRef(categories->front());
    const auto projects = phone->bvProjectsInsert({garden});
    if (!projects || projects->size() != 1)
        return fail("no project");
    BVClient::Tasks tasks;
    for (const char* name : {"Buy seeds", "Dig the beds", "Water the roses"}) {
        auto task = std::make_shared<BVTask>();
        task->setName(QString::fromLatin1(name));
        task->setStatus(BVTask::StatusActionable);
        task->setProjectRef(projects->front());
        task->setCategoryRef(categories->front());
        tasks.push_back(task);
    }
    const auto taskIds = phone->bvTasksInsert(tasks);
    if (!taskIds || taskIds->size() != 3 || !phone->commitSyncing())
        return fail("no tasks");
    return 0;
}
