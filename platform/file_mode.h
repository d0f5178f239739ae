// The process's file creation mask, which decides the mode of the files it creates.
#pragma once

unsigned file_creation_mask();      // permission bits the process never grants (the umask)
