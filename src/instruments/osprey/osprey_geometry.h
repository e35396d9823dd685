// Geometry primitives shared by the Osprey-style positioners (Egret's Osprey
// and Merlin): the button and fibre shapes both families test collisions
// with, in plate microns and radians.
//
// Nothing is here yet: the first of the two families to build its collision
// routines puts the shared primitives in this header (and their code beside
// it in this folder), and the other includes it rather than keeping a copy.
// Family-specific geometry stays in the family's own folder.
#ifndef INSTRUMENTS_OSPREY_OSPREY_GEOMETRY_H
#define INSTRUMENTS_OSPREY_OSPREY_GEOMETRY_H

#endif
