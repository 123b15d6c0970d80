#!/bin/bash
# Lost folders and deleted files given back, on a FAT16 volume.
BITS=16
source "$3/tests/e2e/lost_places.bash"
