/*
 * A library of the plain interface alone, as one built before the extension
 * record existed: its entry fills the five slots and returns the record's
 * own address. BuildAll shows the project root to PrepareCommand and
 * reports one tool that did nothing. Hosts are tested against it to show
 * that they tell it from a library with the extension record.
 */
#define ORLIXMAKE_BUILDING_LIBRARY
#include "orlixmake/abi.h"

static MakeInterface* current;
static const ProjectNode* root;

static int32_t ORLIXMAKE_CALL Setup(const MakeSettings* settings) {
  if (settings == NULL || settings->projectRoot == NULL) return 0;
  root = settings->projectRoot;
  current->ready = 1;
  return 1;
}

static int32_t ORLIXMAKE_CALL IsOutOfDate(const char* configuration, const ProjectNode* node) {
  return configuration != NULL && node == root;
}

static int32_t ORLIXMAKE_CALL CompileFile(const char* configuration, const ProjectNode* node) {
  return configuration != NULL && node != NULL;
}

static int32_t ORLIXMAKE_CALL BuildAll(const char* configuration, int32_t rebuildAll) {
  HostString command;
  (void)rebuildAll;
  if (configuration == NULL || root == NULL) return 0;
  command.text = (char*)"link";
  command.allocated = 5;
  command.length = 4;
  current->prepareCommand(&command, configuration, root, 1);
  current->reportOutput("", 0, 1, 0);
  return 1;
}

static int32_t ORLIXMAKE_CALL Abort(void) { return 0; }

ORLIXMAKE_EXPORT void* ORLIXMAKE_CALL OrlixMakeEntry(MakeInterface* record) {
  if (record == NULL) return NULL;
  record->setup = Setup;
  record->isOutOfDate = IsOutOfDate;
  record->compileFile = CompileFile;
  record->buildAll = BuildAll;
  record->abort = Abort;
  current = record;
  return record;
}
