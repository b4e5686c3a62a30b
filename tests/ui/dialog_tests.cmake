# Tests of the RedM dialog, the cache button and its confirmation, the update prompt.
