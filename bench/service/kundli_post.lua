-- wrk script: POST one birth-details body to /kundli.
wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"name":"Asha","dob":"1990-05-17","tob":"07:05","lang":"en","city":"Delhi"}'
