/*
 * Creates the single application state object on its first use.
 */
#include "values/EXApplication.h"

EXApplication& EXApplication::sharedApplication()
{
    static EXApplication application;
    return application;
}
