# Procedures of the parameter-file tests' child scripts: they run in a
# program of their own, where the Egret instrument's files are found
# beside the executable's folder.

# The folder of the test data, and the script's own arguments: those
# after "-a script".
set ::pdir [file dirname [file normalize [info script]]]
set ::args [lrange $argv [expr {[lsearch -exact $argv -a] + 2}] end]

Initialise Egret 0 800 600
set ::P [PivotsId]

proc fileText {path} {
    set f [open $path]
    set t [read $f]
    close $f
    return $t
}

# A parameter file with its creation time and time tag masked.
proc masked {path} {
    set t [fileText $path]
    regsub -all -line {^(PAF\.(ID|NAME) +"[^"]*\.)\d{6}";$} $t {\1HHMMSS";} t
    regsub -all -line {^(PAF\.CRTE\.DAYTIM +")[^"]*";$} $t {\1YYYY-MM-DDThh:mm:ss";} t
    return $t
}

# The element (from 1) of the target list 'list' of 'id' named 'name'.
proc indexOf {id list name} {
    set s [cask::CaskFind $id $list]
    set ra [cask::CaskFind $s ra]
    cask::CaskInfo $ra n t nd dims
    cask::CaskFreeId $ra
    for {set i 0} {$i < $dims(0)} {incr i} {
        GetObjectData $s $i nm ra dec type spect prio mag pid comment text x y alloc
        if {$nm eq $name} {
            cask::CaskFreeId $s
            return [expr {$i + 1}]
        }
    }
    error "no target $name in $list"
}

# The small field of paf/small.fld, converted for its meridian transit,
# with fibres allocated by hand: fibre, list, target name.
proc smallConfig {field} {
    set id [ConvertAscii $field frac]
    SetUTMeridian $id
    ConvertXy $id
    MakeAllocated $id $::P
    AddIndex $id
    foreach {fibre list name} {
        1 object sky1   9 object beta   16 object gamma   31 object alpha
        33 guide fid1   80 object sky2  142 object delta  165 guide fid2
    } {
        AllocateFibre $id $::P $fibre $list [indexOf $id [expr {$list eq "object" ? "unallocObject" : "unallocGuide"}] $name]
    }
    return $id
}

# One record per target of list 'list': name, type, priority, magnitude,
# program id, comment, RA and Dec (radians) -- with the fibre number first
# for "objects", whose parked fibres are left out.  The targets of the
# other lists marked allocated are left out, and their records sorted.
proc targets {id list} {
    set s [cask::CaskFind $id $list]
    set raId [cask::CaskFind $s ra]
    set decId [cask::CaskFind $s dec]
    cask::CaskInfo $raId n t nd dims
    set out {}
    for {set i 0} {$i < $dims(0)} {incr i} {
        GetObjectData $s $i nm ra dec type spect prio mag pid comment text x y alloc
        if {$list eq "objects" && $type eq "X"} continue
        if {$list ne "objects" && $alloc} continue
        set line [list $nm $type $prio $mag $pid $comment \
                      [cask::CaskArrayCell $raId $i] [cask::CaskArrayCell $decId $i]]
        if {$list eq "objects"} { set line [linsert $line 0 [expr {$i + 1}]] }
        lappend out $line
    }
    foreach i [list $raId $decId $s] { cask::CaskFreeId $i }
    return [expr {$list eq "objects" ? $out : [lsort $out]}]
}

# The records of a that differ from those of b (the same count expected):
# positions may differ by the file's precision, 0.01 s of time in RA (on
# the circle: 24h is 0h) and 0.1 arcsec in Dec (both truncated);
# everything else must be equal.
proc differences {a b} {
    if {[llength $a] != [llength $b]} { return [list count [llength $a] [llength $b]] }
    set s [expr {acos(-1) / 648000}]
    set out {}
    foreach x $a y $b {
        set same [expr {[lrange $x 0 end-2] eq [lrange $y 0 end-2]
                        && abs(abs([lindex $x end-1] - [lindex $y end-1]) - acos(-1))
                           > acos(-1) - 0.0101 * 15 * $s
                        && abs([lindex $x end] - [lindex $y end]) < 0.101 * $s}]
        if {!$same} { lappend out $x $y }
    }
    return $out
}
