# Helpers of the command tests that work on a configuration structure: a
# fresh configuration of the sample field, and every invariant of the
# structure checked against a recount (item access is in testutil.tcl).
# The test file sets ::kfield, ::P (PivotsId) and ::nTypes first.

proc newConfig {{index 1}} {
    set id [ConvertAscii $::kfield frac]
    SetUTMeridian $id
    ConvertXy $id
    MakeAllocated $id $::P
    if {$index} { AddIndex $id }
    UpdateFibreStats $id
    return $id
}
proc drop {id} {
    cask::CaskDelete $id
    cask::CaskFreeId $id
}
# The bytes of a one-byte item as numbers (a zero byte reads as "").
proc bytes {id path} {
    set out {}
    foreach c [items $id $path] { lappend out [expr {$c eq "" ? 0 : [scan $c %c]}] }
    return $out
}
proc counter {id name} {
    if {![hasItem $id fieldData.$name]} { return 0 }
    return [items $id fieldData.$name]
}
proc kindOf {type} {
    if {[TypeIsGuide $type]} { return Gui }
    if {[TypeIsSky $type]} { return Sky }
    return Obj
}
proc fibreType {id pivot} { return [lindex [GetFibre $id $pivot] 4] }

# The statistics of every fibre type, as GetFibreStats gives them.
proc stats {} {
    set out {}
    for {set f 0} {$f < $::nTypes} {incr f} {
        GetFibreStats $f a b c d e g h i j k l m
        lappend out [list $a $b $c $d $e $g $h $i $j $k $l $m]
    }
    return $out
}

# Every invariant of the configuration structure, and the counters against
# a recount: returns the list of what is wrong (empty when all holds).
# totals: the numbers of program, guide and sky targets of the field.
proc checkConfig {id {totals {400 12 40}}} {
    set bad {}
    set U [UnallocatedType]
    set ptype [items $id objects.type]
    set pname [texts $id objects.name]
    set pra [items $id objects.ra]
    set pdec [items $id objects.dec]
    set uncompressed [hasItem $id objects.index]
    set index [expr {$uncompressed ? [items $id objects.index] : {}}]
    foreach list {unallocObject unallocGuide} {
        set name($list) [texts $id $list.name]
        set ra($list) [items $id $list.ra]
        set dec($list) [items $id $list.dec]
        set type($list) [items $id $list.type]
        set alloc($list) [expr {$uncompressed ? [bytes $id $list.allocated] : {}}]
        set refs($list) {}
        if {[llength [lsort -unique $name($list)]] != [llength $name($list)]} {
            lappend bad "$list: names not unique"
        }
    }
    foreach k {Obj Gui Sky} { set allocated($k) 0; set listed($k) 0 }
    array set perType {}
    for {set p 0} {$p < [llength $ptype]} {incr p} {
        set t [lindex $ptype $p]
        set u [lindex $index $p]
        if {$t eq $U} {
            if {$uncompressed && $u != -1} { lappend bad "pivot [expr {$p + 1}]: parked with index $u" }
            continue
        }
        set k [kindOf $t]
        incr allocated($k)
        if {$k eq "Sky"} { incr perType([fibreType $id [expr {$p + 1}]]) }
        if {!$uncompressed} continue
        set list [expr {$k eq "Gui" ? "unallocGuide" : "unallocObject"}]
        if {$u < 0 || $u >= [llength $name($list)]} {
            lappend bad "pivot [expr {$p + 1}]: index $u"
            continue
        }
        if {[lindex $name($list) $u] ne [lindex $pname $p]
            || [lindex $ra($list) $u] != [lindex $pra $p]
            || [lindex $dec($list) $u] != [lindex $pdec $p]} {
            lappend bad "pivot [expr {$p + 1}]: target $u differs"
        }
        if {[lindex $alloc($list) $u] != 1} { lappend bad "pivot [expr {$p + 1}]: flag of $u not set" }
        lappend refs($list) $u
    }
    foreach list {unallocObject unallocGuide} {
        if {[llength [lsort -unique $refs($list)]] != [llength $refs($list)]} {
            lappend bad "$list: a target has two pivots"
        }
        set flagged 0
        for {set j 0} {$j < [llength $type($list)]} {incr j} {
            if {$uncompressed && [lindex $alloc($list) $j]} { incr flagged; continue }
            incr listed([kindOf [lindex $type($list) $j]])
        }
        if {$uncompressed && $flagged != [llength $refs($list)]} {
            lappend bad "$list: $flagged flagged, [llength $refs($list)] referenced"
        }
    }
    foreach k {Obj Gui Sky} total $totals {
        if {[counter $id alloc$k] != $allocated($k)} {
            lappend bad "alloc$k [counter $id alloc$k] but $allocated($k) pivots"
        }
        if {[counter $id unalloc$k] != $listed($k)} {
            lappend bad "unalloc$k [counter $id unalloc$k] but $listed($k) listed"
        }
        if {$allocated($k) + $listed($k) != $total} { lappend bad "$k: not $total targets" }
    }
    for {set f 0} {$f < $::nTypes} {incr f} {
        set want [expr {[info exists perType($f)] ? $perType($f) : 0}]
        if {[counter $id allocSky[expr {$f + 1}]] != $want} { lappend bad "allocSky[expr {$f + 1}]" }
    }
    set kept [stats]
    UpdateFibreStats $id
    if {$kept ne [stats]} { lappend bad "statistics $kept, recount [stats]" }
    return $bad
}

# The whole structure as its file bytes.
proc snapshot {id} {
    set file [makeFile {} snapshot.cask]
    cask::CaskWrite $id $file
    set f [open $file rb]
    set bytes [read $f]
    close $f
    return $bytes
}

# The first in-use pivots of a fibre type, counted from 1.
proc pivotsOfType {id f {count 1} {inUse 1}} {
    set out {}
    for {set p 1} {$p <= [NumPivots] && [llength $out] < $count} {incr p} {
        if {[fibreType $id $p] == $f && [PivotInUse $::P $p] == $inUse} { lappend out $p }
    }
    return $out
}
# The first targets (counted from 1) of unallocObject of kind Obj or Sky.
proc targetsOfKind {id kind {count 1}} {
    set out {}
    set j 0
    foreach t [items $id unallocObject.type] {
        incr j
        if {[kindOf $t] eq $kind} { lappend out $j }
        if {[llength $out] == $count} break
    }
    return $out
}

