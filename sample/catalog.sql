-- The embedded "KOVA" catalog of the sample site: build it with
--   sqlite3 KOVA.db < catalog.sql
-- Column types are those a SQL Server catalog would have; text columns compare without regard to
-- letter case (COLLATE NOCASE), as SQL Server's default collation does.
--
-- Rows, by XLid:
--   98765 'A123'     an ordinary listing, every field filled: 123 Main St, Springfield, IL 62704,
--                    $1,234,567, 3 bedrooms, 2 baths, codes T05,T08 (2 Car Garage), 2,400 sq. ft.,
--                    contact Mary Major with one extra phone, network KOVA, no agent flags.
--   1001  'SAMPLE-1' the sample listing (photos photo/SAMPLE-n.jpg, data files under VIDURERIVOZ):
--                    1 Sample Way, Springfield, IL 62701, $350,000, 4 bedrooms, 2.5 baths,
--                    codes T09 (3 Car Garage), 3,100 sq. ft., contact Renée Dupré (a Windows-1252
--                    letter), network KOVA, showcase_banner 'Open house Sunday'.
--   24680 'B777'     for rent, agent_activate 1 with account jdoe, network NorthShore (alias
--                    NorthShore): 55 Lake Shore Dr unit 4B, Evanston, IL 60201, $2,500, 2 bedrooms,
--                    1 bath, code T04 (1 Car Carport), lot only (43,560 sq. ft. lot).
--   13579 'C555'     many NULL columns: only 7 Elm Ave as street parts, baths 1, living 0,
--                    building 1,200 sq. ft., contact Sam Seller without phone, no network.
--   31415 'D314'     a real site's long listing: 31415 Via Del Cielo Hermoso, Rancho Santa
--                    Margarita, CA 92688, $12,345,678, long contact name, network SaddlebackValley
--                    (long company name and address); its photo 1 is an upright phone photo
--                    (EXIF orientation 6), photo 3 a PNG named .jpg.
--   60221 'E602'     names in other alphabets: ul. Piotrkowska 104, Łódź, contact Nguyễn Thị Hồng,
--                    agent_activate 1 with account eleni (Ελένη Παπαδοπούλου), network Volga
--                    (company and address in Cyrillic); its data file is UTF-8.
-- network_info: 'KOVA' (two-line address joined by CR LF, phone1 and phone2, owner kovaowner) and
-- 'NorthShore' (one-line address, phone1 only, no owner). network_coverage: NorthShore's alias.
-- user_info: jdoe (John Doe) and kovaowner (Kim Owner), each with phone and phone2.

BEGIN TRANSACTION;

DROP TABLE IF EXISTS property;
DROP TABLE IF EXISTS network_info;
DROP TABLE IF EXISTS network_coverage;
DROP TABLE IF EXISTS user_info;

CREATE TABLE property (
  XLid INT NOT NULL PRIMARY KEY,
  prop_id VARCHAR(20) COLLATE NOCASE NOT NULL,
  street_number VARCHAR(10) COLLATE NOCASE,
  street_name VARCHAR(60) COLLATE NOCASE,
  street_suffix VARCHAR(10) COLLATE NOCASE,
  street_namenumber VARCHAR(80) COLLATE NOCASE,
  unit_number VARCHAR(10) COLLATE NOCASE,
  city VARCHAR(50) COLLATE NOCASE,
  state VARCHAR(2) COLLATE NOCASE,
  zip_code VARCHAR(10) COLLATE NOCASE,
  sale_price MONEY,
  for_rent BIT,
  bedrooms INT,
  baths_total FLOAT,
  feature_codes VARCHAR(200) COLLATE NOCASE,
  living_square_footage INT,
  building_square_footage INT,
  lot_square_footage INT,
  network VARCHAR(50) COLLATE NOCASE,
  agent_activate BIT,
  agent_assure BIT,
  agent_activate_username VARCHAR(50) COLLATE NOCASE,
  contact_name VARCHAR(100) COLLATE NOCASE,
  contact_phone VARCHAR(30) COLLATE NOCASE,
  contact_phone_extra1 VARCHAR(30) COLLATE NOCASE,
  contact_phone_extra2 VARCHAR(30) COLLATE NOCASE,
  contact_phone_extra3 VARCHAR(30) COLLATE NOCASE,
  showcase_banner VARCHAR(100) COLLATE NOCASE
);
CREATE INDEX property_prop_id ON property (prop_id);

CREATE TABLE network_info (
  network_name VARCHAR(50) COLLATE NOCASE NOT NULL PRIMARY KEY,
  company VARCHAR(100) COLLATE NOCASE,
  address VARCHAR(250) COLLATE NOCASE,
  phone1 VARCHAR(30) COLLATE NOCASE,
  phone2 VARCHAR(30) COLLATE NOCASE,
  network_owner_username VARCHAR(50) COLLATE NOCASE
);

CREATE TABLE network_coverage (
  network_name VARCHAR(50) COLLATE NOCASE NOT NULL,
  network_alias VARCHAR(50) COLLATE NOCASE
);

CREATE TABLE user_info (
  username VARCHAR(50) COLLATE NOCASE NOT NULL PRIMARY KEY,
  first_name VARCHAR(50) COLLATE NOCASE,
  last_name VARCHAR(50) COLLATE NOCASE,
  phone VARCHAR(30) COLLATE NOCASE,
  phone2 VARCHAR(30) COLLATE NOCASE
);

INSERT INTO property VALUES (
  98765, 'A123', '123', 'Main', 'St', '123 Main St', NULL, 'Springfield', 'IL', '62704',
  1234567, 0, 3, 2, 'T05,T08', 2400, 2600, 9000, 'KOVA', 0, 0, NULL,
  'Mary Major', '(217) 555-0101', '217-555-0102 ext 12', NULL, NULL, NULL);

INSERT INTO property VALUES (
  1001, 'SAMPLE-1', '1', 'Sample', 'Way', '1 Sample Way', NULL, 'Springfield', 'IL', '62701',
  350000, 0, 4, 2.5, 'T09', 3100, 3300, 12000, 'KOVA', 0, 0, NULL,
  'Renée Dupré', '217-555-0111', '217-555-0112', NULL, NULL, 'Open house Sunday');

INSERT INTO property VALUES (
  24680, 'B777', '55', 'Lake Shore', 'Dr', '55 Lake Shore Dr', '4B', 'Evanston', 'IL', '60201',
  2500, 1, 2, 1, 'T04', 0, 0, 43560, 'NorthShore', 1, 0, 'jdoe',
  'Lee Listing', '847-555-0121', NULL, NULL, NULL, NULL);

INSERT INTO property VALUES (
  13579, 'C555', '7', 'Elm', 'Ave', NULL, NULL, NULL, NULL, NULL,
  NULL, NULL, NULL, 1, NULL, 0, 1200, NULL, NULL, NULL, NULL, NULL,
  'Sam Seller', NULL, NULL, NULL, NULL, NULL);

INSERT INTO property VALUES (
  31415, 'D314', '31415', 'Via Del Cielo Hermoso', NULL, '31415 Via Del Cielo Hermoso', NULL,
  'Rancho Santa Margarita', 'CA', '92688',
  12345678, 0, 6, 5.5, 'T05,T08', 6400, 7100, 87120, 'SaddlebackValley', 0, 0, NULL,
  'Maria-Guadalupe Fernandez-Castellanos', '(949) 555-0199', '949-555-0198 ext 2047', NULL, NULL,
  NULL);

INSERT INTO property VALUES (
  60221, 'E602', '104', 'ul. Piotrkowska', NULL, 'ul. Piotrkowska 104', '7', 'Łódź', 'PL',
  '90001', 1450000, 0, 3, 2, 'T05', 1600, 1800, 0, 'Volga', 1, 0, 'eleni',
  'Nguyễn Thị Hồng', '+48 42 555 0104', NULL, NULL, NULL, 'Dom w centrum · Σπίτι · Дом');

INSERT INTO network_info VALUES (
  'KOVA', 'KOVA Realty Network', '100 Commerce Dr' || char(13, 10) || 'Springfield, IL 62701',
  '217-555-0001', '217-555-0002', 'kovaowner');
INSERT INTO network_info VALUES (
  'NorthShore', 'North Shore Homes', '900 Sheridan Rd, Evanston, IL 60201', '847-555-0009', NULL,
  NULL);

INSERT INTO network_info VALUES (
  'SaddlebackValley', 'Saddleback Valley Coastal and Mountain Luxury Properties International',
  '30100 Santa Margarita Parkway, Suite 2200, Rancho Santa Margarita, CA 92688',
  '949-555-0100', '949-555-0101', NULL);

INSERT INTO network_info VALUES (
  'Volga', 'Агентство недвижимости «Волга»', 'ул. Тверская, 7, Москва', '+7 495 555-01-07',
  NULL, NULL);

INSERT INTO network_coverage VALUES ('NorthShore', 'NorthShore');

INSERT INTO user_info VALUES ('jdoe', 'John', 'Doe', '847-555-0131', '847-555-0132');
INSERT INTO user_info VALUES ('eleni', 'Ελένη', 'Παπαδοπούλου', '210-555-0161', NULL);
INSERT INTO user_info VALUES ('kovaowner', 'Kim', 'Owner', '217-555-0141', '217-555-0142');

COMMIT;
