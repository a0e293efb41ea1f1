#pragma once
// The program's own folders and its product label. [[ any_thread ]]

#include <QString>

/** The program's folder under the user's documents, computed once per process. */
QString documentsRoot();

/** The documents location followed by "/Morvellan" (the executable's folder when
    the system reports none), created with any missing parents. */
QString computeDocumentsRoot();

/** MORVELLAN_PACKAGES_HOME with forward slashes when set; else the per-user
    application data folder followed by "/packages" (documentsRoot followed by
    "/packages" when there is none). Not created here. */
QString packagesHome();

/** The product label: "Morvellan 2027 Beta" for this build. */
QString buildChannelName();
