# The main batch job of `make run`:  configure -a scripts/main-job.tcl
# Reports the build and the instruments this program knows.
puts "[ConfigVerDate]"
puts "Executable directory: [ExeDir]"
