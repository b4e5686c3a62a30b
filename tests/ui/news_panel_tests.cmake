# Tests of the statistics panel, the news cards and the empty-news box.
