// Numeric helpers of the allocation methods: the process's random number
// generator, the heap-sort index, the random shuffle and the n-th lowest
// entry.  Their results are defined bit for bit (plain IEEE double
// arithmetic in the order written; the tree is never built with fast-math),
// so that a run repeats the same choices on every machine.
#ifndef ALLOC_METHOD_NUMERIC_H
#define ALLOC_METHOD_NUMERIC_H

// sdprand: seeds the generator.  Seed 0 does nothing once it is seeded.
void sdprand(long seed);
// dprand: the next number, in (0, 1).  Seeds with 0 first if never seeded.
double dprand();

// indexi: the heap-sort index of keys[1..n] into index[1..n] (both arrays
// used from index 1; element 0 is not touched).  Equal keys come out in the
// order this algorithm produces, which the cone order relies on.
void indexi(int n, const int *keys, int *index);

// ConfigMethodRandomSort: shuffles array[0..entries-1] in place with two
// rounds of random picks from dprand.  Without memory the array stays.
void ConfigMethodRandomSort(int *array, int entries);

// ConfigMethodNthLowest: the position in array of its n-th lowest value
// (n from 1; equal values in the order of an exchange sort); 0 when n is
// outside 1..entries.
int ConfigMethodNthLowest(const int *array, int entries, int n);

#endif
