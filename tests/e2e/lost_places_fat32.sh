#!/bin/bash
# Lost folders and deleted files given back, on a FAT32 volume.
BITS=32
source "$3/tests/e2e/lost_places.bash"
