# Hardening: many runs at once through lighttpd, faults of every outside part, limits of memory
# and time, and secrets kept out of logs and answers.
flyermill_e2e(harden_parallel harden_parallel.py)
flyermill_e2e(harden_faults harden_faults.py)
